#pragma once
// What scripts see of the project model: the item classes with their properties and
// methods, the item state constants, the application object's open applications, code
// templates for VBScript and JavaScript, and the INI file class the roots hand out.

#include "platform/base/ini_file.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vmo::kx {

class TRootItem;

// TIniFile for scripts: a file of its own (TIniFile.Create(FileName)) or a root's side file.
class TIniFileObject : public QObject {
    Q_OBJECT
public:
    explicit TIniFileObject(const QString& fileName, QObject* parent = nullptr);
    // The side file of a root, followed as the root reopens it.
    explicit TIniFileObject(TRootItem* root);

    QString FileName() const;
    QString ReadString(const QString& section, const QString& key, const QString& def);
    void WriteString(const QString& section, const QString& key, const QString& value);
    int ReadInteger(const QString& section, const QString& key, int def);
    void WriteInteger(const QString& section, const QString& key, int value);
    bool ReadBool(const QString& section, const QString& key, bool def);
    void WriteBool(const QString& section, const QString& key, bool value);
    double ReadFloat(const QString& section, const QString& key, double def);
    void WriteFloat(const QString& section, const QString& key, double value);
    bool SectionExists(const QString& section);
    bool ValueExists(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

private:
    IniFile& ini();
    QPointer<TRootItem> m_root;
    bool m_ofRoot = false;
    std::unique_ptr<IniFile> m_own;
};

// The unit start's script registrations of the project model (once).
void registerProjectModelScripting();

} // namespace vmo::kx
