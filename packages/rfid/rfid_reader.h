#pragma once
// TRfidReader: a card reader for scripts. The SL500 type goes through the vendor calls
// (IRfidDriver) and is polled every 600 ms; the Other type is any reader that sends card
// numbers as text packets on a serial line (TComPort and TComDataPacket), optionally asked
// with a poll text at every tick. A number read fires OnGetRfid; a reader that cannot be
// opened fires OnError in the language IDLang and stays inactive.

#include "packages/rfid/rfid_driver.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <memory>

class QTimer;

namespace vmo::vcl {
class Picture;
}
namespace vmo::comport {
class TComPort;
class TComDataPacket;
} // namespace vmo::comport

namespace vmo::rfid {

enum TReaderType { SL500 = 0, Other = 1 };

class TRfidReader : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRfidReader(QObject* owner = nullptr);
    ~TRfidReader() override;

    int readerType() const { return m_type; }
    void setReaderType(int t) { m_type = t == Other ? Other : SL500; }
    int idLang() const { return m_idLang; }
    void setIdLang(int l) { m_idLang = l; }
    int comPortNumber() const { return m_comPort; }
    void setComPortNumber(int n);
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int rate);
    QString startSymbol() const { return m_start; }
    void setStartSymbol(const QString& s);
    QString endSymbol() const { return m_end; }
    void setEndSymbol(const QString& s);
    QString sendSymbol() const { return m_send; }
    void setSendSymbol(const QString& s) { m_send = s; }
    int sendInterval() const { return m_sendInterval; }
    void setSendInterval(int ms);
    int peLength() const { return m_peLength; }
    void setPeLength(int n) { m_peLength = n; }
    bool active() const { return m_active; }
    void setActive(bool on);
    vcl::Picture* picture() const { return m_picture; }
    void setPicture(vcl::Picture* p);
    QString text() const { return m_text; }
    void setText(const QString& value);

    // The poll interval now (600 for the SL500, whatever SendInteval gave the other type).
    int timerInterval() const;
    comport::TComPort* port() const { return m_port; }
    // One poll, as the timer does it.
    void tick();

    vcl::Event<QObject*, QString> OnGetRfid; // (Sender; const AStr: String)
    vcl::Event<QObject*, QString> OnError;

    // Where SL500 drivers come from (the vendor library unless a test or the simulator says
    // otherwise); null restores the vendor library.
    static void setDriverFactory(RfidDriverFactory factory);

    // The serial number text of the bytes an anticollision answered: two upper-case hex
    // digits per byte, in order; the count is clamped to the buffer.
    static QString serialText(const unsigned char* bytes, int count, int bufferSize);

private:
    void openSl500();
    void closeSl500();
    void openGeneric();
    void fireError(const QString& ru, const QString& uk, const QString& en, const QString& detail);
    void packetArrived(const QString& packet);

    int m_type = SL500;
    int m_idLang = 0;
    int m_comPort = 0;
    int m_baudRate = 0;
    QString m_start;
    QString m_end = QStringLiteral("\r");
    QString m_send;
    int m_sendInterval = 600;
    int m_peLength = 0;
    bool m_active = false;
    QString m_text;
    QString m_lastSerial;
    vcl::Picture* m_picture;
    comport::TComPort* m_port;
    comport::TComDataPacket* m_packet;
    QTimer* m_timer = nullptr;
    std::unique_ptr<IRfidDriver> m_driver;
};

// Script and stream registration of TRfidReader, TFrmReadRFid and GetRfidSN under the module
// "vmo_rfid" (counted).
void initializeRfidUnits();
void finalizeRfidUnits();

} // namespace vmo::rfid
