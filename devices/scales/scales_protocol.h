#pragma once
// The eight retail-scale protocols without any I/O: what each type sends to ask for a weight,
// how its answers are framed and read, the HEY/ASK states, misses and the weight notification
// with its hysteresis. TScalesDevice wires it to the port and the script; tests drive it with
// a fake clock.
//
// The full build (vmo_devices) has types 0-8; the older one (vmi_devices) types 0-4 with a
// 2 s answer window and type 2 taking status "S" only. One implementation, chosen by profile.
//
// GetWeight zeroes LastWeight before each request, so OnWeight fires at every poll even when
// the weight did not change, and a weight of 1 or 2 after 0 never fires for types 1 and 2:
// scripts rely on that, so it stays.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vmo::devices {

enum class ScalesProfile { Full, Old };

// "HEY": a request went out, waiting for the scale's first answer; "ASK": weight requested.
enum class ScalesState { Hey, Ask };

struct ScalesPortSettings {
    bool change = false; // false: the port is left as it is
    int baud = 9600;
    bool evenParity = false; // else no parity; always 8 data bits, 1 stop bit
};

// Texts of GetScalesList, in ScalesType order.
QStringList scalesTypeNames(ScalesProfile profile);
int scalesTypeCount(ScalesProfile profile);
ScalesPortSettings scalesPortSettings(int type, ScalesProfile profile);
// What a type sends to ask for a weight (empty for 0, 7 and 8).
QByteArray scalesRequest(int type);
// Messages 1-9 in Russian (0), Ukrainian (1) or English (2); another language gives "". 5-7
// begin a text the packet follows (in hexadecimal), 8 and 9 one the port's name follows.
QString scalesMessage(int number, int lang);

// Helpers the component publishes for native callers.
int stringLrc(const QByteArray& text);
QString digitsOnly(const QString& text);
QString byteToBinStr(int value);
int bitToInt(const QString& bits);
QString replaceStr(const QString& text, const QString& oldText, const QString& newText);

// What the session asks of its owner.
class ScalesHost {
public:
    virtual ~ScalesHost() = default;
    virtual void writeToPort(const QByteArray& bytes) = 0;
    virtual void resetPort() = 0;
    virtual void log(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual int lastWeight() const = 0;
    // The LastWeight setter: notifies OnWeight when the value changed and is above 0.
    virtual void setLastWeight(int weight) = 0;
};

class ScalesSession {
public:
    using Clock = std::function<int64_t()>; // monotonic milliseconds

    ScalesSession(ScalesHost& host, Clock clock, ScalesProfile profile);

    void setType(int type);
    int type() const { return m_type; }
    void setLanguage(int lang) { m_lang = lang; }
    int language() const { return m_lang; }
    ScalesProfile profile() const { return m_profile; }
    ScalesState state() const { return m_state; }
    int missCount() const { return m_misses; }
    // The answer window of a blocking GetWeight: 3 s, 2 s in the older build.
    int windowMs() const { return m_profile == ScalesProfile::Old ? 2000 : 3000; }
    // True for the types that send a request (1-6).
    bool asks() const;
    // True for the types that send on their own (7, 8).
    bool streams() const;

    // Sends the request of the type, counting a miss when the last request got no answer
    // within the window (then the port is reset, and message 4 reported on the fourth miss in
    // a row and every third after it).
    void request();
    // Bytes from the port: frames them, reads the weights and answers handshakes.
    void feed(const QByteArray& bytes);
    // The port was reset: back to "HEY", buffered bytes dropped.
    void resetState();
    // An answer arrived since the last request.
    bool answered() const { return !m_awaiting; }

private:
    void packet(const QByteArray& packet);
    void casFrame(const QByteArray& frame);
    void notifyWithHysteresis(int weight);
    // Reads a weight text (digits, an optional "-" and "." ); reports what it cannot read.
    void weightText(const QString& text, const QByteArray& packet, bool logFirst);
    void message(int number);
    // An error of a frame that was read (5, 6, 7; 3 outside the type whose message it is).
    void readingError(int number, const QByteArray& packet = QByteArray());
    void weightRead(int weight);

    ScalesHost& m_host;
    Clock m_clock;
    ScalesProfile m_profile;
    int m_type = 0;
    int m_lang = 0;
    ScalesState m_state = ScalesState::Hey;
    QByteArray m_buffer;
    bool m_awaiting = false;
    int64_t m_requestMs = 0;
    int m_misses = 0;
    int m_lastReadingError = 0; // told already, until the state changes
};

} // namespace vmo::devices
