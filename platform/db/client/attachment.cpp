/*
 * Opens, creates, aborts, closes and drops a Firebird connection and keeps track of the handles
 * bound to it. Settings are packed into a parameter block and passed to the provider, whose
 * attachment pointer then stands for the connected state. A bound handle owns a share of the
 * Attachment and is linked into its list, so close and drop first empty that list while the
 * connection still exists. m_abortMutex guards clearing the pointer, so that abort can be called
 * while another thread works on the connection.
 */
#include "platform/db/client/attachment.h"

#include "platform/db/client/column.h"
#include "platform/db/client/handles_p.h"

#include "platform/base/stop_signals.h"

#include <ibase.h>

#include <QStringList>

namespace vmo::db::client {

using namespace Firebird;

namespace {

QByteArray dpbText(const QString& s, const ConnectParams& p)
{
    // Names and passwords travel in the connection's character set.
    return charsetId(p.charset) == int(csUtf8) ? s.toUtf8() : encodeText(s, unsigned(charsetId(p.charset)), p.legacy);
}

// Packs the settings into the block that attaching and creating expect. Empty user, password and
// role are left out, and create is null when an existing database is opened.
std::vector<unsigned char> buildDpb(const ConnectParams& p, const CreateParams* create, ThrowStatusWrapper* st)
{
    IXpbBuilder* dpb = fb::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    // The insert calls report errors by throwing, so the builder is disposed of by a guard on each
    // way out.
    struct Dispose {
        IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } guard { dpb };
    if (!p.user.isEmpty())
        dpb->insertBytes(st, isc_dpb_user_name, dpbText(p.user, p).constData(), unsigned(dpbText(p.user, p).size()));
    if (!p.password.isEmpty()) {
        const QByteArray pw = dpbText(p.password, p);
        dpb->insertBytes(st, isc_dpb_password, pw.constData(), unsigned(pw.size()));
    }
    if (!p.role.isEmpty()) {
        const QByteArray role = dpbText(p.role, p);
        dpb->insertBytes(st, isc_dpb_sql_role_name, role.constData(), unsigned(role.size()));
    }
    const QByteArray cs = p.charset.toLatin1();
    dpb->insertString(st, isc_dpb_lc_ctype, cs.constData());
    dpb->insertInt(st, isc_dpb_sql_dialect, p.dialect);
    if (p.connectTimeoutSeconds > 0)
        dpb->insertInt(st, isc_dpb_connect_timeout, p.connectTimeoutSeconds);
    if (create) {
        dpb->insertInt(st, isc_dpb_page_size, create->pageSize);
        const QByteArray dcs = create->defaultCharset.toLatin1();
        dpb->insertString(st, isc_dpb_set_db_charset, dcs.constData());
        dpb->insertInt(st, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
    }
    const unsigned char* b = dpb->getBuffer(st);
    // The buffer belongs to the builder, which the guard disposes of on return, so the bytes are
    // copied out.
    return std::vector<unsigned char>(b, b + dpb->getBufferLength(st));
}

// Refuses unknown names, for which the id is negative, and OCTETS, which is raw bytes rather than
// a text encoding. Both callers run it before they contact the server.
unsigned checkedCharset(const ConnectParams& p)
{
    const int id = charsetId(p.charset);
    if (id < 0 || id == int(csOctets))
        throw DbError(QStringLiteral("The connection character set %1 is not supported; use UTF8, WIN1251, WIN1250 or NONE")
                          .arg(p.charset));
    return unsigned(id);
}

} // namespace

Attachment::Attachment(const ConnectParams& params, unsigned charset)
    : m_params(params), m_charset(charset), m_impl(std::make_unique<Impl>())
{
}

Attachment::~Attachment()
{
    try {
        // No handle can be bound here, as each would still hold a reference, so only the
        // connection itself is left to close.
        close();
    } catch (...) {
        // A failing detach leaves nothing to do; the server drops the attachment itself.
    }
}

std::shared_ptr<Attachment> Attachment::open(const ConnectParams& params)
{
    const unsigned cs = checkedCharset(params);
    // Made before the connection exists. If attaching throws, this object goes away with a null
    // pointer and close has nothing to detach.
    std::shared_ptr<Attachment> a(new Attachment(params, cs));
    const QByteArray path = params.database.toUtf8();
    // The client puts its own SIGTERM and SIGINT handlers in at its first attachment, after
    // which those signals end nothing: the program's own handling is put back.
    const KeepStopSignals keepSignals;
    a->m_impl->att = fb::call(
        [&](ThrowStatusWrapper* st) {
            // Built inside the call so that an error from the builder is reported the same way as
            // one from attaching.
            const std::vector<unsigned char> dpb = buildDpb(params, nullptr, st);
            return fb::provider()->attachDatabase(st, path.constData(), unsigned(dpb.size()), dpb.data());
        },
        params.legacy);
    return a;
}

std::shared_ptr<Attachment> Attachment::create(const ConnectParams& params, const CreateParams& create)
{
    const unsigned cs = checkedCharset(params);
    // The default character set only has to be known, so OCTETS is accepted here although a
    // connection may not use it.
    if (charsetId(create.defaultCharset) < 0)
        throw DbError(QStringLiteral("Unknown default character set %1").arg(create.defaultCharset));
    std::shared_ptr<Attachment> a(new Attachment(params, cs));
    const QByteArray path = params.database.toUtf8();
    const KeepStopSignals keepSignals;
    a->m_impl->att = fb::call(
        [&](ThrowStatusWrapper* st) {
            const std::vector<unsigned char> dpb = buildDpb(params, &create, st);
            return fb::provider()->createDatabase(st, path.constData(), unsigned(dpb.size()), dpb.data());
        },
        params.legacy);
    return a;
}

// Tells whether an attachment is held without asking the server, so it stays true after abort
// until close runs.
bool Attachment::connected() const
{
    return m_impl->att != nullptr;
}

// Puts the handle at the front, so close releases the newest first. The handle must not be in a
// list already; bind sees to that.
void Attachment::attach(Handle* h)
{
    h->m_next = m_handles;
    h->m_prev = nullptr;
    if (m_handles)
        m_handles->m_prev = h;
    m_handles = h;
}

void Attachment::detach(Handle* h)
{
    if (h->m_prev)
        h->m_prev->m_next = h->m_next;
    else if (m_handles == h)
        m_handles = h->m_next;
    if (h->m_next)
        h->m_next->m_prev = h->m_prev;
    h->m_prev = h->m_next = nullptr;
}

void Attachment::close()
{
    // Keep this object alive while the handles let go of their references to it.
    std::shared_ptr<Attachment> self;
    try {
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        // Called from the destructor: nobody holds it any more.
    }
    // Takes the head anew each time because release() may change the list. Errors are swallowed so
    // that one handle cannot keep the others from being released, and the forced unbind makes sure
    // the loop ends.
    while (m_handles) {
        Handle* h = m_handles;
        try {
            h->release();
        } catch (...) {
        }
        if (m_handles == h) // release() did not unbind
            h->unbind();
    }
    IAttachment* att = nullptr;
    {
        // The pointer is taken out under the lock but detached outside it: a later abort finds
        // null and need not wait for a slow detach.
        const std::lock_guard lock(m_abortMutex);
        att = m_impl->att;
        m_impl->att = nullptr;
    }
    if (!att)
        return;
    try {
        fb::call([&](ThrowStatusWrapper* st) { att->detach(st); }, m_params.legacy);
    } catch (const DbError&) {
        // A successful detach gives up the interface by itself; after a failed one the reference
        // must be released here. connected() is already false when the error reaches the caller.
        att->release();
        throw;
    }
}

void Attachment::abort()
{
    // Held during the cancel so that close cannot take the attachment away in the middle. The
    // pointer is left in place, so close is still needed afterwards.
    const std::lock_guard lock(m_abortMutex);
    if (!m_impl->att)
        return;
    try {
        fb::call([&](ThrowStatusWrapper* st) { m_impl->att->cancelOperation(st, fb_cancel_abort); },
            m_params.legacy);
    } catch (const DbError&) {
        // Already gone: nothing is left waiting on it.
    }
}

void Attachment::drop()
{
    while (m_handles) {
        Handle* h = m_handles;
        try {
            h->release();
        } catch (...) {
        }
        if (m_handles == h)
            h->unbind();
    }
    if (!m_impl->att)
        throw DbError(QStringLiteral("The database is not connected"));
    IAttachment* att = m_impl->att;
    // The pointer is cleared only after this succeeds. If the drop fails, the attachment stays
    // connected, though its handles are already released.
    fb::call([&](ThrowStatusWrapper* st) { att->dropDatabase(st); }, m_params.legacy);
    const std::lock_guard lock(m_abortMutex);
    m_impl->att = nullptr;
}

QString Attachment::serverVersion()
{
    if (!m_impl->att)
        throw DbError(QStringLiteral("The database is not connected"));
    const unsigned char items[] = { isc_info_firebird_version, isc_info_end };
    unsigned char buf[512] = {};
    fb::call([&](ThrowStatusWrapper* st) { m_impl->att->getInfo(st, sizeof items, items, sizeof buf, buf); }, m_params.legacy);
    // isc_info_firebird_version, length (2), count (1), then counted strings.
    QStringList parts;
    if (buf[0] == isc_info_firebird_version) {
        const int len = buf[1] | (buf[2] << 8);
        int pos = 4;
        const int count = buf[3];
        // The length includes the count byte, so the item ends at 3 + len. One string of 4
        // characters gives len 1 + 1 + 4 = 6 and occupies bytes 3 to 8.
        for (int i = 0; i < count && pos < 3 + len && pos < int(sizeof buf); ++i) {
            const int n = buf[pos];
            // A string that would reach past the buffer ends the list, and the parts read so far
            // are returned.
            if (pos + 1 + n > int(sizeof buf))
                break;
            parts << QString::fromLatin1(reinterpret_cast<const char*>(buf + pos + 1), n);
            pos += 1 + n;
        }
    }
    return parts.join(u'\n');
}

Handle::~Handle()
{
    unbind();
}

// Leaves the previous attachment first, since a handle has links for one list only. The new one
// must not be null.
void Handle::bind(std::shared_ptr<Attachment> a)
{
    unbind();
    m_attachment = std::move(a);
    m_attachment->attach(this);
}

void Handle::unbind()
{
    if (m_attachment) {
        // Leaves the list before giving up the reference, which may be the last one and destroy
        // the attachment. Repeated calls do nothing.
        m_attachment->detach(this);
        m_attachment.reset();
    }
}

// Fails both for a handle that is not bound and for one whose attachment has been closed, so
// callers get a usable connection or an error.
Attachment& Handle::live() const
{
    if (!m_attachment || !m_attachment->connected())
        throw DbError(QStringLiteral("The database is not connected"));
    return *m_attachment;
}

} // namespace vmo::db::client
