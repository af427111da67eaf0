#pragma once
// TBankPos: a card terminal in charge of the serial ECR dialogue (ICT220 versions 3, 3+,
// 3.2), over EcrSession. The terminal asks for the amount (OnRequestAmount); every later
// message goes to OnRequestOperation, whose Apply decides the desk's answer. The packet
// handlers and the 1 s time-out timer run in the owner's thread; nothing thrown by a handler
// leaves through the event loop.

#include "devices/bank/ecr_session.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

class QTimer;

namespace vmo::vcl {
class Strings;
}
namespace vmo::comport {
class TComPort;
class TComDataPacket;
}

namespace vmo::devices {

class TBankPos : public vcl::Component, private EcrHost {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBankPos(QObject* owner = nullptr);
    ~TBankPos() override;

    int idLang() const { return m_session.language(); }
    void setIdLang(int v) { m_session.setLanguage(v); }
    int posType() const { return m_session.posType(); }
    void setPosType(int v);
    comport::TComPort* comPort() const;
    void setComPort(comport::TComPort* port);
    int timeOut() const { return m_session.timeOut(); }
    void setTimeOut(int v) { m_session.setTimeOut(v); }
    QString codeError() const { return m_session.codeError(); }
    void setCodeError(const QString& v) { m_session.setCodeError(v); }
    QString codeOk() const { return m_session.codeOk(); }
    void setCodeOk(const QString& v) { m_session.setCodeOk(v); }
    QString waitingState() const { return m_session.waitingState(); }
    // The time-out check's period (1000 ms); tests shorten it.
    void setTimerInterval(int ms);
    EcrSession& session() { return m_session; }

    bool isConnected() const;
    bool setConnection(bool open);
    void setUpComport();
    void getPosList(vcl::Strings* list) const;

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnError;
    vcl::Event<QObject*, int, int, bool> OnRequestAmount;
    vcl::Event<QObject*, QString, QString, QString, QString, QString, QString, bool, QString, QString, QString> OnRequestOperation;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    void write(const QByteArray& bytes) override;
    void log(const QString& text) override;
    void error(const QString& text) override;
    void requestAmount(int& amount, int& discount, bool& apply) override;
    void requestOperation(EcrOperation& op) override;
    void setTimerRunning(bool on) override;

    EcrSession m_session;
    QPointer<comport::TComPort> m_port;
    comport::TComDataPacket* m_packet = nullptr;
    QTimer* m_timer = nullptr;
};

void registerBankPos();

} // namespace vmo::devices
