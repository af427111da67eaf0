/*
 * Drives a card reader along one of two paths, picked by m_type. On the SL500 path the timer calls
 * tick, which runs request, anticollision, select and beep on the driver and passes the hex serial
 * straight to OnGetRfid. On the other path tick just writes the poll text, and numbers come back
 * through the packet component into packetArrived and setText. Both paths share one timer and the
 * m_active flag, which is set once the port has opened.
 */
#include "packages/rfid/rfid_reader.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/vcl/graphics.h"

#include <QTimer>

namespace vmo::rfid {

namespace {

// One factory serves all readers. As a function-local static it is built at first use, so it can
// be set at any point of program start.
RfidDriverFactory& rfidDriverFactory()
{
    static RfidDriverFactory factory;
    return factory;
}

// Runs at each SL500 open, not at construction, so a newly set factory takes effect at the next
// opening. An empty std::function tests false and selects the vendor library.
std::unique_ptr<IRfidDriver> makeRfidDriver()
{
    if (rfidDriverFactory())
        return rfidDriverFactory()();
    return std::make_unique<VendorLibraryDriver>();
}

constexpr int kSl500Interval = 600;
constexpr int kSerialBuffer = 16;

} // namespace

void TRfidReader::setDriverFactory(RfidDriverFactory factory) { rfidDriverFactory() = std::move(factory); }

TRfidReader::TRfidReader(QObject* owner)
    : vcl::Component(owner), m_picture(new vcl::Picture(this)), m_port(new comport::TComPort(this)),
      m_packet(new comport::TComDataPacket(this))
{
    m_packet->setComPort(m_port);
    m_packet->setStartString(m_start);
    m_packet->setStopString(m_end);
    // A fixed length decides only when the buffered text is exactly that long; the start and
    // stop strings decide otherwise.
    m_packet->OnCustomStart = [this](QObject*&, QString& text, int& pos) {
        // Positions count from 1, so in fixed-length mode a packet starts at the first buffered
        // character.
        if (m_peLength > 0 && !text.isEmpty())
            pos = 1;
    };
    m_packet->OnCustomStop = [this](QObject*&, QString& text, int& pos) {
        if (m_peLength > 0 && text.size() == m_peLength)
            pos = m_peLength;
    };
    m_packet->OnPacket = [this](QObject*&, QString& packet) { packetArrived(packet); };
    // No timer exists in design mode, hence the null tests on m_timer elsewhere.
    if (!designing()) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kSl500Interval);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Qt does not support exceptions leaving a slot, so none may get past this lambda.
            try {
                tick();
            } catch (...) {
                // A poll that fails tries again at the next tick.
            }
        });
    }
}

TRfidReader::~TRfidReader()
{
    // Handlers go first, so nothing the closing does can call one while the object is being
    // destroyed.
    OnGetRfid.clear();
    OnError.clear();
    if (m_timer)
        m_timer->stop();
    if (m_active && m_type == SL500)
        closeSl500();
    // An exception leaving a destructor would terminate the program.
    try {
        m_port->close();
    } catch (...) {
    }
}

void TRfidReader::setComPortNumber(int n)
{
    m_comPort = n;
    if (!designing())
        m_port->setPort(QStringLiteral("COM%1").arg(n));
}

void TRfidReader::setBaudRate(int rate)
{
    m_baudRate = rate;
    if (!designing())
        m_port->setBaudRate(rate);
}

void TRfidReader::setStartSymbol(const QString& s)
{
    m_start = s;
    m_packet->setStartString(s);
}

void TRfidReader::setEndSymbol(const QString& s)
{
    m_end = s;
    m_packet->setStopString(s);
}

void TRfidReader::setSendInterval(int ms)
{
    // The value is stored for either type, but an SL500 timer stays at 600: setting 1000 there
    // changes nothing until the other type opens. Zero and negative values become 1 ms.
    m_sendInterval = ms;
    if (m_timer)
        m_timer->setInterval(m_type == SL500 ? kSl500Interval : (ms > 0 ? ms : 1));
}

int TRfidReader::timerInterval() const { return m_timer ? m_timer->interval() : 0; }

void TRfidReader::setPicture(vcl::Picture* p) { m_picture->assign(p); }

// Empty text is stored without an event. The same number twice fires twice, as there is no
// comparison with the old text.
void TRfidReader::setText(const QString& value)
{
    m_text = value;
    if (!value.isEmpty())
        OnGetRfid(this, value);
}

// A language outside 0 to 2 suppresses the event altogether. The detail is appended untranslated.
void TRfidReader::fireError(const QString& ru, const QString& uk, const QString& en, const QString& detail)
{
    QString text;
    switch (m_idLang) {
    case 0: text = ru; break;
    case 1: text = uk; break;
    case 2: text = en; break;
    default: return;
    }
    OnError(this, text + detail);
}

void TRfidReader::setActive(bool on)
{
    // A repeated request ends here, so an open reader is not opened again.
    if (designing() || on == m_active)
        return;
    if (on) {
        if (m_type == SL500)
            openSl500();
        else
            openGeneric();
        return;
    }
    if (m_timer)
        m_timer->stop();
    if (m_type == SL500)
        closeSl500();
    else
        m_port->close();
    m_active = false;
}

void TRfidReader::openSl500()
{
    m_driver = makeRfidDriver();
    // The speed is fixed here; m_baudRate applies to the serial port component alone.
    const int rc = m_driver->rf_init_com(m_comPort, 19200);
    if (rc != 0) {
        m_driver->rf_ClosePort();
        QString why;
        // The load error has to be read before the reset below destroys the driver that holds it.
        if (auto* vendor = dynamic_cast<VendorLibraryDriver*>(m_driver.get()); vendor && !vendor->loaded())
            why = QStringLiteral(" (") + vendor->loadError() + u')';
        m_driver.reset();
        fireError(QStringLiteral("Невозможно открыть порт. Ошибка № "), QStringLiteral("Неможливо выдкрити порт. Помилка № "),
                  QStringLiteral("Can not open the port No "), QString::number(rc) + why);
        return;
    }
    m_driver->rf_light(0, 2);
    m_active = true;
    if (m_timer) {
        m_timer->setInterval(kSl500Interval);
        m_timer->start();
    }
}

void TRfidReader::closeSl500()
{
    if (!m_driver)
        return;
    m_driver->rf_light(0, 1);
    m_driver->rf_ClosePort();
    m_driver.reset();
}

void TRfidReader::openGeneric()
{
    try {
        m_port->setPort(QStringLiteral("COM%1").arg(m_comPort));
        // Text left from an earlier session must not run into the first packet of this one.
        m_packet->resetBuffer();
        m_port->open();
    } catch (const std::exception& e) {
        fireError(QStringLiteral("Невозможно открыть порт. Ошибка "), QStringLiteral("Неможливо выдкрити порт. Помилка "),
                  QStringLiteral("Can not open the port "), QString::fromStdString(e.what()));
        return;
    }
    m_active = true;
    if (m_timer) {
        m_timer->setInterval(m_sendInterval > 0 ? m_sendInterval : 1);
        m_timer->start();
    }
}

QString TRfidReader::serialText(const unsigned char* bytes, int count, int bufferSize)
{
    // The clamp bounds the memory read: a count of 200 with a 16-byte buffer gives 16 bytes, or 32
    // digits.
    const int n = std::clamp(count, 0, bufferSize);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), n).toHex().toUpper());
}

void TRfidReader::tick()
{
    if (m_type == SL500) {
        if (!m_driver)
            return;
        m_lastSerial.clear();
        unsigned short cardType = 0;
        // A non-zero answer at this or a later step ends the poll quietly, and the next tick
        // starts again from the request.
        if (m_driver->rf_request(0, 0x52, &cardType) != 0)
            return;
        unsigned char snr[kSerialBuffer] = {};
        unsigned char len = 0;
        if (m_driver->rf_anticoll(0, 4, snr, &len) != 0)
            return;
        m_lastSerial = serialText(snr, len, kSerialBuffer);
        if (m_lastSerial.isEmpty())
            return;
        unsigned char size = 0;
        if (m_driver->rf_select(0, snr, 4, &size) != 0)
            return;
        m_driver->rf_beep(0, 30);
        const QString serial = m_lastSerial;
        // The serial goes directly to the event, so an SL500 read leaves text() as it was.
        OnGetRfid(this, serial);
        return;
    }
    if (!m_active)
        return;
    const QString poll = m_send.trimmed();
    if (!poll.isEmpty())
        m_port->writeStr(poll);
}

void TRfidReader::packetArrived(const QString& packet)
{
    if (m_active)
        setText(packet);
}

} // namespace vmo::rfid
