#pragma once
// INI files with the class library's behaviour: sections and keys ignore case, the first
// match wins, values are raw text (no quoting or escaping), ";" starts a comment line.
// Read as UTF-8, or as Windows-1251 when the bytes are not UTF-8; written as UTF-8,
// atomically (temporary file + rename), keeping comments, order and line ends.
// Not QSettings: that one unquotes and splits comma values and reorders the file.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace vmo {

// Raised when a write cannot reach the disk: "Unable to write to <file>".
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit IniFile(QString fileName);
    // An in-memory file parsed from text (for tests and fuzzing); writes stay in memory.
    static IniFile fromText(const QString& text);

    const QString& fileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // StrToIntDef: decimal or "$hex"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int def = 0) const;
    // A number (non-zero is true) or "true"/"false".
    bool ReadBool(const QString& section, const QString& key, bool def = false) const;
    // Dot as decimal separator.
    double ReadFloat(const QString& section, const QString& key, double def = 0) const;
    // OLE dates; ISO text ("2024-03-05", "2024-03-05 13:04:05") or "dd.mm.yyyy".
    double ReadDate(const QString& section, const QString& key, double def = 0) const;
    double ReadDateTime(const QString& section, const QString& key, double def = 0) const;
    double ReadTime(const QString& section, const QString& key, double def = 0) const;

    // Each write reaches the disk at once unless autoSave is off (then UpdateFile does).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1"/"0"
    void WriteFloat(const QString& section, const QString& key, double value);
    void WriteDate(const QString& section, const QString& key, double value);     // yyyy-mm-dd
    void WriteDateTime(const QString& section, const QString& key, double value); // yyyy-mm-dd hh:nn:ss
    void WriteTime(const QString& section, const QString& key, double value);     // hh:nn:ss

    // Key names of the first section of that name; with maxBytes > 0 the list is cut where
    // the keys (each with a terminating NUL, as a profile buffer holds them) pass that size.
    QStringList ReadSection(const QString& section, int maxBytes = 0) const;
    QStringList ReadSections() const;
    // "key=value" lines of the first section of that name; maxBytes as above.
    QStringList ReadSectionValues(const QString& section, int maxBytes = 0) const;
    // Removes every section of that name.
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Replaces the whole section with the given key/value lines.
    void WriteSection(const QString& section, const std::vector<std::pair<QString, QString>>& values);

    void setAutoSave(bool on) { m_autoSave = on; }
    void UpdateFile(); // writes now; raises IniFileError
    // Reads the file again when it changed on disk since the last read or write.
    void Refresh() const;

    QString toText() const;

private:
    IniFile() = default;
    struct Line {
        QString text;     // the line as read or as last written
        QString key;      // for key lines: the key, trimmed
        QString value;    // for key lines: the value, trimmed
        bool isSection = false;
        bool isKey = false;
    };
    struct SectionRange {
        qsizetype header = -1; // index of the "[name]" line
        qsizetype end = 0;     // one past the last line of the section
    };
    void parse(const QString& text);
    void load() const;
    void changed();
    std::vector<SectionRange> sections(const QString& name) const;
    qsizetype findKey(const SectionRange& r, const QString& key) const;
    QStringList sectionEntries(const QString& section, bool withValues, int maxBytes) const;

    QString m_fileName;
    mutable std::vector<Line> m_lines;
    mutable QString m_lineEnd = QStringLiteral("\n");
    mutable qint64 m_loadedSize = -1;
    mutable qint64 m_loadedMtime = -1;
    bool m_autoSave = true;
};

// Comma text as the class library's string lists write it: a field holding a blank, a
// control character, a comma or a double quote is enclosed in double quotes with inner
// quotes doubled. An empty last field is written as "" (unquoted it would be lost).
QString toCommaText(const QStringList& fields);
// Reads comma text: quoted fields (doubled quotes inside), unquoted fields end at a comma
// or a blank; blanks between fields are skipped.
QStringList fromCommaText(const QString& text);

} // namespace vmo
