#pragma once
// The development environment's keyed settings store: options, desktop layout and recent
// files, one INI file ("VelmoraIDE.opt" in the user's configuration folder). Keys use "/"
// where the stored names of other systems used "\" ("IDE/LastProject").

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace vmo::ide {

class SettingsStore {
public:
    explicit SettingsStore(const QString& fileName);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString fileName() const { return m_fileName; }
    QVariant read(const QString& key, const QVariant& def = QVariant()) const;
    bool readBool(const QString& key, bool def) const;
    int readInt(const QString& key, int def) const;
    QString readString(const QString& key, const QString& def = QString()) const;
    void write(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    void remove(const QString& key);
    // Writes pending changes to the file; false with the reason when it could not.
    bool flush(QString* error = nullptr);

    // $XDG_CONFIG_HOME/velmora/VelmoraIDE.opt
    static QString defaultFileName();
    // The environment's INI file ("VelmoraIDE.ini": sections "HELP", "Language syntax")
    // beside an options file.
    static QString defaultIniFileName(const QString& optionsFile);

private:
    QString m_fileName;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace vmo::ide
