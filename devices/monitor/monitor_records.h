#pragma once
// The monitor relay's text: records the server repeats to its clients ("LOG!text&",
// "ERROR!text&", "STATUS!name!device!card!s1!s2&") and frames the clients forward to the
// server (one per CR). Both readers keep an unfinished tail for the next read, bounded, and
// consume input at every step, so no stream of bytes can make them loop or grow.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vmo::devices {

struct MonitorRecord {
    enum Kind { Log, Error, Status } kind = Log;
    QString text;       // Log and Error
    QStringList fields; // Status: name, device, card, status1, status2
};

class MonitorRecordReader {
public:
    static constexpr int kMaxRecord = 2000; // an unfinished record longer than this is dropped
    static constexpr int kMaxStatus = 1000; // a STATUS record's fields come from at most this much

    // STATUS records of the second-generation controller carry seven fields.
    explicit MonitorRecordReader(int statusFields = 5) : m_statusFields(statusFields) {}

    std::vector<MonitorRecord> feed(const QByteArray& bytes);
    qsizetype pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    int m_statusFields = 5;
};

// Frames a client forwards, cut at CR; only "$" and "#" frames of an address that pass the
// checksum test (or the owner's own test) are handed on, the rest are counted as refused.
class ForwardedFrameReader {
public:
    static constexpr int kMaxFrame = 256;
    using Accept = std::function<bool(const QByteArray& frame)>;
    explicit ForwardedFrameReader(Accept accept = nullptr) : m_accept(std::move(accept)) {}
    std::vector<QByteArray> feed(const QByteArray& bytes);
    int refused() const { return m_refused; }

private:
    Accept m_accept;
    QByteArray m_buffer;
    int m_refused = 0;
};

QByteArray encodeRecord(const QString& record);

} // namespace vmo::devices
