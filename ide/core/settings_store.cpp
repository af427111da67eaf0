/*
 * Wraps an INI file of QSettings with typed reads that fall back to a default when a value is
 * missing or does not convert. Writes go to QSettings at once and reach the file at its next sync,
 * at the latest in the destructor. flush does the same on demand and reports the outcome.
 */
#include "ide/core/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vmo::ide {

SettingsStore::SettingsStore(const QString& fileName)
    : m_fileName(fileName), m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore()
{
    m_settings->sync();
}

QVariant SettingsStore::read(const QString& key, const QVariant& def) const
{
    return m_settings->value(key, def);
}

bool SettingsStore::readBool(const QString& key, bool def) const
{
    const QVariant v = m_settings->value(key);
    // An invalid QVariant means the key is absent, which differs from a stored empty string.
    if (!v.isValid())
        return def;
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    // Text that is neither form, such as "yes", gives the default and not false.
    return def;
}

int SettingsStore::readInt(const QString& key, int def) const
{
    bool ok = false;
    // toInt also reports failure for the invalid value of an absent key, so one check covers both
    // cases.
    const int v = m_settings->value(key).toInt(&ok);
    return ok ? v : def;
}

QString SettingsStore::readString(const QString& key, const QString& def) const
{
    const QVariant v = m_settings->value(key);
    return v.isValid() ? v.toString() : def;
}

void SettingsStore::write(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
}

bool SettingsStore::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void SettingsStore::remove(const QString& key)
{
    m_settings->remove(key);
}

bool SettingsStore::flush(QString* error)
{
    // The folder has to exist before sync can write the file into it.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    if (error)
        *error = m_settings->status() == QSettings::AccessError ? QStringLiteral("access denied: %1").arg(m_fileName)
                                                                : QStringLiteral("bad format: %1").arg(m_fileName);
    return false;
}

QString SettingsStore::defaultFileName()
{
    // An unset and an empty variable are treated alike: both lead to ".config" in the home folder.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/velmora/VelmoraIDE.opt");
}

QString SettingsStore::defaultIniFileName(const QString& optionsFile)
{
    return QFileInfo(optionsFile).absolutePath() + QStringLiteral("/VelmoraIDE.ini");
}

} // namespace vmo::ide
