/*
 * Cuts two byte streams into whole units, however the bytes are split between reads. Each feed
 * appends to its buffer, takes out the complete records or frames, and leaves the unfinished tail
 * for the next call. Monitor bytes are searched for a tag and then for '&'; forwarded bytes are
 * cut at CR and tested before they are handed on.
 */
#include "devices/monitor/monitor_records.h"

#include "devices/turnstile/turnstile_frames.h"

#include "platform/base/codepage.h"

namespace vmo::devices {

namespace {

// The earliest tag in the buffer from position from, or -1.
qsizetype nextTag(const QByteArray& b, qsizetype from, int& tagLength, MonitorRecord::Kind& kind)
{
    static const struct {
        const char* tag;
        MonitorRecord::Kind kind;
    } tags[] = { { "LOG!", MonitorRecord::Log }, { "ERROR!", MonitorRecord::Error }, { "STATUS!", MonitorRecord::Status } };
    qsizetype best = -1;
    for (const auto& t : tags) {
        const qsizetype at = b.indexOf(t.tag, from);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            tagLength = int(qstrlen(t.tag));
            kind = t.kind;
        }
    }
    return best;
}

} // namespace

QByteArray encodeRecord(const QString& record) { return encode(record); }

std::vector<MonitorRecord> MonitorRecordReader::feed(const QByteArray& bytes)
{
    std::vector<MonitorRecord> out;
    m_buffer += bytes;
    for (;;) {
        int tagLength = 0;
        MonitorRecord::Kind kind = MonitorRecord::Log;
        const qsizetype tag = nextTag(m_buffer, 0, tagLength, kind);
        // The longest tag, STATUS!, has seven bytes, so at most six can be an unfinished start:
        // "abcSTATU" is kept as "cSTATU".
        if (tag < 0) {
            // Keep only what could still begin a tag.
            if (m_buffer.size() > 6)
                m_buffer.remove(0, m_buffer.size() - 6);
            break;
        }
        if (tag > 0)
            m_buffer.remove(0, tag);
        const qsizetype end = m_buffer.indexOf('&', tagLength);
        if (end < 0) {
            // Only the tag is cut off, so a later tag already in the buffer can still start a
            // record.
            if (m_buffer.size() > kMaxRecord)
                m_buffer.remove(0, tagLength); // never finished: look for the next tag
            else
                break;
            continue;
        }
        const QString body = decode(m_buffer.mid(tagLength, end - tagLength));
        m_buffer.remove(0, end + 1);
        MonitorRecord r;
        r.kind = kind;
        if (kind == MonitorRecord::Status) {
            // With five fields, "a!b" becomes a, b and three empty strings, and a sixth field is
            // dropped, so the list has the same size for every record.
            r.fields = body.left(kMaxStatus).split(QLatin1Char('!'));
            while (r.fields.size() < m_statusFields)
                r.fields << QString();
            if (r.fields.size() > m_statusFields)
                r.fields = r.fields.mid(0, m_statusFields);
        } else {
            r.text = body;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<QByteArray> ForwardedFrameReader::feed(const QByteArray& bytes)
{
    std::vector<QByteArray> out;
    m_buffer += bytes;
    for (;;) {
        const qsizetype cr = m_buffer.indexOf('\r');
        if (cr < 0)
            break;
        QByteArray frame = m_buffer.left(cr);
        m_buffer.remove(0, cr + 1);
        // When lines end in CR LF, the LF lands at the start of the next frame.
        while (frame.startsWith('\n'))
            frame.remove(0, 1);
        if (frame.isEmpty())
            continue;
        // An owner's test replaces acceptableLineFrame rather than adding to it, and sees no frame
        // over kMaxFrame.
        if (frame.size() <= kMaxFrame && (m_accept ? m_accept(frame) : acceptableLineFrame(frame)))
            out.push_back(frame);
        else
            ++m_refused;
    }
    // The rest of a dropped long frame is read as a new frame when it arrives.
    if (m_buffer.size() > kMaxFrame) {
        m_buffer.clear();
        ++m_refused;
    }
    return out;
}

} // namespace vmo::devices
