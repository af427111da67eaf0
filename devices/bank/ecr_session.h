#pragma once
// The serial ECR dialogue with a card terminal that is in charge, without any I/O: frames
// (STX, body, ETX, one LRC byte; a lone EOT), the cash desk's answers (ACK, "!", the amount
// frame), the statuses handed to the script and the wait for the result. TBankPos wires it
// to the port, a 1 s timer and the script events; tests drive it with a fake clock.
//
// Frames are cut by a state machine, so an LRC byte that happens to be STX, ETX or FS is
// never taken for a frame boundary, and every frame of one read is handled in order. Answer
// codes are compared whole against the ";"-terminated lists. A code found in both CodeOk and
// CodeError raises OK and then ERROR, as the terminal's first cash-desk software did.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace vmo::devices {

namespace ecr {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, FS = 0x1C;
constexpr char kRefuse = '!';
} // namespace ecr

// XOR of the bytes given (from the one after STX through ETX).
char ecrLrc(QByteArrayView covered);
// STX "05=" amount [FS "41=" discount] ETX LRC, numbers in 12 digits; empty for an amount
// that is negative or longer than 12 digits.
QByteArray ecrAmountFrame(qint64 amount, qint64 discount);
// A terminal frame around a body: STX body ETX LRC.
QByteArray ecrFrame(const QByteArray& body);
// The value of a numbered field ("01=") up to the next FS or ETX, at most 1000 characters.
QByteArray ecrField(const QByteArray& body, const char* tag);
QString ecrMessage(int index, int lang);
QStringList ecrPosTypeNames();
// The frame as a log text with the card number and holder masked.
QString ecrLogText(const QByteArray& frame);

// Cuts the terminal's bytes into frames.
class EcrFramer {
public:
    struct Frame {
        enum Kind { Data, BadLrc, Eot } kind = Data;
        QByteArray raw;  // STX ... ETX LRC (or the EOT)
        QByteArray body; // between STX and ETX
    };
    std::vector<Frame> feed(QByteArrayView bytes);
    void reset();

private:
    enum class State { Idle, Body, Lrc } m_state = State::Idle;
    QByteArray m_body;
};

struct EcrOperation {
    QString cardNo, cardType, cardHolder, operation, answer, bankType;
    bool apply = false;
    QString status, discountType, discount;
};

class EcrHost {
public:
    virtual ~EcrHost() = default;
    virtual void write(const QByteArray& bytes) = 0;
    virtual void log(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual void requestAmount(int& amount, int& discount, bool& apply) = 0;
    virtual void requestOperation(EcrOperation& op) = 0;
    virtual void setTimerRunning(bool on) = 0;
};

class EcrSession {
public:
    using Clock = std::function<int64_t()>; // monotonic milliseconds

    EcrSession(EcrHost& host, Clock clock);

    int posType() const { return m_posType; }
    void setPosType(int t) { m_posType = t; }
    bool active() const { return m_posType >= 1 && m_posType <= 3; }
    int language() const { return m_lang; }
    void setLanguage(int l) { m_lang = l; }
    int timeOut() const { return m_timeOut; }
    void setTimeOut(int units) { m_timeOut = units; }
    QString codeOk() const { return m_codeOk; }
    void setCodeOk(const QString& c) { m_codeOk = c; }
    QString codeError() const { return m_codeError; }
    void setCodeError(const QString& c) { m_codeError = c; }
    // "", "WAIT" or "GET".
    QString waitingState() const { return m_waiting; }
    // The wait's limit: TimeOut units of 1800 s; 0 means the default of 180 s.
    int64_t timeOutMs() const;

    void feed(QByteArrayView bytes);
    // The 1 s timer.
    void tick();
    void reset();

private:
    enum class Phase { Idle, AmountSent, Started, Done };

    void frame(const EcrFramer::Frame& f);
    void amountRequest();
    void result(const QByteArray& body, const QByteArray& raw);
    void start(const QByteArray& body, const QByteArray& raw);
    void finish();
    // Raises OnRequestOperation; answers the script's Apply.
    bool raise(const QString& status, const QByteArray& body, bool apply = false);
    void answer(char byte, const QByteArray& raw);
    static bool codeListed(const QString& list, const QString& code);
    QString msg(int index) const { return ecrMessage(index, m_lang); }

    EcrHost& m_host;
    Clock m_clock;
    EcrFramer m_framer;
    int m_posType = 0;
    int m_lang = 0;
    int m_timeOut = 0;
    QString m_codeOk, m_codeError;
    QString m_waiting;
    Phase m_phase = Phase::Idle;
    int64_t m_lastPacketMs = 0;
    // The last start or result frame answered, and the answer: a repeat gets it again.
    QByteArray m_lastRaw;
    char m_lastAnswer = 0;
};

} // namespace vmo::devices
