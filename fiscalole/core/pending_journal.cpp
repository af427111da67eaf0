/*
 * Holds at most one unfinished operation per kind and account in a JSON object and mirrors that
 * object to a file. The constructor loads the file; put and clear change the object and then
 * rewrite the whole file through save, while find looks only in memory. With an empty path nothing
 * is read or written and save reports success.
 */
#include "fiscalole/core/pending_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace vmo::fiscal {

namespace {

const char* kindName(PendingJournal::Kind kind)
{
    switch (kind) {
    case PendingJournal::Kind::Receipt:
        return "receipt";
    case PendingJournal::Kind::CashMovement:
        return "cash";
    case PendingJournal::Kind::ClosingShift:
        return "closing-shift";
    }
    return "?";
}

} // namespace

PendingJournal::PendingJournal(QString path, std::function<void(const QString&)> warn)
    : m_path(std::move(path))
    , m_warn(std::move(warn))
{
    load();
}

// The kind names contain no space, so the text before the first space is always the kind and equal
// accounts of different kinds never share a key.
QString PendingJournal::slot(Kind kind, const QString& account)
{
    return QString::fromLatin1(kindName(kind)) + QLatin1Char(' ') + account;
}

void PendingJournal::load()
{
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (m_warn)
            m_warn(QStringLiteral("pending operations: cannot read %1: %2").arg(m_path, file.errorString()));
        return;
    }
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &error);
    if (doc.isObject()) {
        m_entries = doc.object();
        return;
    }
    // A damaged journal is kept aside for a person to look at; it is never overwritten.
    const QString aside = m_path + QStringLiteral(".damaged");
    // QFile::rename does not replace an existing file, so an earlier copy has to go first; only
    // the latest damaged journal is kept. The entries in memory stay empty.
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    if (m_warn)
        m_warn(QStringLiteral("pending operations: %1 is damaged (%2); kept as %3")
                   .arg(m_path, error.errorString(), aside));
}

bool PendingJournal::save()
{
    m_lastError.clear();
    if (m_path.isEmpty())
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("cannot create %1").arg(folder);
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QSaveFile writes to a temporary file and replaces the journal only at commit, so an
        // interrupted or short write leaves the previous contents in place.
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            m_lastError = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        } else {
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            const QByteArray bytes = QJsonDocument(m_entries).toJson(QJsonDocument::Compact);
            if (file.write(bytes) != bytes.size() || !file.commit())
                m_lastError = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        }
    }
    if (m_lastError.isEmpty())
        return true;
    if (m_warn)
        m_warn(QStringLiteral("pending operations: ") + m_lastError);
    return false;
}

std::optional<PendingJournal::Entry> PendingJournal::find(Kind kind, const QString& account) const
{
    const QJsonObject o = m_entries.value(slot(kind, account)).toObject();
    const QString id = o.value(QStringLiteral("id")).toString();
    // Also covers a free slot, since a missing value converts to an empty object and thus to an
    // empty id.
    if (id.isEmpty())
        return std::nullopt;
    return Entry { id, QByteArray::fromBase64(o.value(QStringLiteral("key")).toString().toLatin1()) };
}

bool PendingJournal::put(Kind kind, const QString& account, const Entry& entry)
{
    const QString name = slot(kind, account);
    // Kept so that a failed save can be undone in memory: undefined means the slot was free,
    // otherwise the entry it held is put back.
    const QJsonValue before = m_entries.value(name);
    m_entries.insert(name,
        QJsonObject { { QStringLiteral("id"), entry.id },
            { QStringLiteral("key"), QString::fromLatin1(entry.key.toBase64()) } });
    if (save())
        return true;
    if (before.isUndefined())
        m_entries.remove(name);
    else
        m_entries.insert(name, before);
    return false;
}

void PendingJournal::clear(Kind kind, const QString& account, const QString& id)
{
    const QString name = slot(kind, account);
    // The id must match, so that a late answer about an earlier operation does not erase the one
    // that has since taken the slot.
    if (m_entries.value(name).toObject().value(QStringLiteral("id")).toString() != id)
        return;
    m_entries.remove(name);
    // Unlike in put, a failed write is not undone: the entry is gone from memory while the file
    // may still hold it for the next load.
    save();
}

} // namespace vmo::fiscal
