/*
 * Reads and edits INI text as a list of lines, so that comments, blank lines and the order of
 * entries survive a change. Each line keeps its raw text beside the section name or key and value
 * parsed from it, and an edit must set both. Reading methods call Refresh first, which loads the
 * file again when its size or time differs; writing methods refresh, edit the lines and end in
 * changed(), which saves if m_autoSave is set. Names are compared trimmed and without case, and
 * single keys are looked up in the first section of that name. Two free functions convert lists to
 * and from comma text.
 */
#include "platform/base/ini_file.h"

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>

namespace vmo {

namespace {

// Tries UTF-8 first because it can be checked: bytes of another encoding with non-ASCII letters
// seldom form valid UTF-8, whereas a single-byte code page has no such test. UpdateFile writes
// UTF-8, so a converted file takes this first path next time.
QString decodeFileText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Files carried over from Windows.
    return decode(bytes, CodePage::Windows1251);
}

// Size and time in nanoseconds together identify a state of the file. On failure the outputs stay
// untouched, so load and Refresh set them to -1 beforehand.
bool fileStamp(const QString& path, qint64& size, qint64& mtime)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    size = st.st_size;
    mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// parse ends a section name at the first ']', and a line break would split the header, so such a
// name could not be found again after saving.
void checkSection(const QString& section)
{
    if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
        throw IniFileError("Invalid section name: " + section.toStdString());
}

// Refuses keys that parse would read back as something else: a leading '[' makes a header, a
// leading ';' a comment, and the first '=' ends the key.
void checkKey(const QString& key)
{
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(u'=') || k.contains(u'\n') || k.contains(u'\r') || k.startsWith(u'[') || k.startsWith(u';'))
        throw IniFileError("Invalid key name: " + key.toStdString());
}

void checkValue(const QString& value)
{
    // A line break would make the rest of the value a line of its own (a key or a section).
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw IniFileError("A value cannot hold a line break");
}

} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
    load();
}

IniFile IniFile::fromText(const QString& text)
{
    IniFile f;
    f.parse(text);
    return f;
}

// Replaces all lines. The first line end decides the one used for the whole text on saving, so a
// file with mixed line ends comes out uniform.
void IniFile::parse(const QString& text)
{
    m_lines.clear();
    m_lineEnd = QStringLiteral("\n");
    const qsizetype firstLf = text.indexOf(u'\n');
    if (firstLf > 0 && text[firstLf - 1] == u'\r')
        m_lineEnd = QStringLiteral("\r\n");
    const QStringList raw = text.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString t = raw[i];
        if (t.endsWith(u'\r'))
            t.chop(1);
        if (i == raw.size() - 1 && t.isEmpty())
            break; // text ended with a line end
        Line l;
        l.text = t;
        const QString trimmed = t.trimmed();
        if (trimmed.startsWith(u'[')) {
            l.isSection = true;
            // Text behind the bracket is ignored for the name, and a header without a closing
            // bracket takes the rest of the line: "[Main" is section Main.
            const qsizetype close = trimmed.indexOf(u']');
            l.key = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        } else if (!trimmed.startsWith(u';')) {
            // The first '=' splits, so "a=b=c" is key a with value "b=c". A line without one is
            // kept as text but is neither key nor section.
            const qsizetype eq = t.indexOf(u'=');
            if (eq >= 0) {
                l.isKey = true;
                l.key = t.left(eq).trimmed();
                l.value = t.mid(eq + 1).trimmed();
            }
        }
        m_lines.push_back(std::move(l));
    }
}

void IniFile::load() const
{
    if (m_fileName.isEmpty())
        return;
    qint64 size = -1, mtime = -1;
    if (!fileStamp(m_fileName, size, mtime)) {
        // A file that is gone counts as empty, and the stamp of -1 records that nothing is loaded.
        m_lines.clear();
        m_loadedSize = m_loadedMtime = -1;
        return;
    }
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    const_cast<IniFile*>(this)->parse(decodeFileText(bytes));
    // The stamp was taken before reading. If the file changed in between, the older stamp is kept
    // and the next Refresh loads again.
    m_loadedSize = size;
    m_loadedMtime = mtime;
}

// A reload replaces all lines, so edits not yet saved are dropped when the file has changed on
// disk.
void IniFile::Refresh() const
{
    if (m_fileName.isEmpty())
        return;
    qint64 size = -1, mtime = -1;
    const bool exists = fileStamp(m_fileName, size, mtime);
    // The file was absent before and still is: lines added in memory stay until UpdateFile creates
    // it.
    if (!exists && m_loadedSize < 0)
        return;
    if (size != m_loadedSize || mtime != m_loadedMtime)
        load();
}

QString IniFile::toText() const
{
    QString out;
    for (const Line& l : m_lines) {
        out += l.text;
        out += m_lineEnd;
    }
    return out;
}

// Writes through QSaveFile, which fills a temporary file and renames it on commit, so a failed
// write leaves the old file as it was. The folder is created first, because QSaveFile does not do
// that.
void IniFile::UpdateFile()
{
    if (m_fileName.isEmpty())
        return;
    const QString unable = QStringLiteral("Unable to write to ") + m_fileName;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile f(m_fileName);
    // Without this a folder that takes no temporary file could lead to writing in place, and an
    // interruption would then leave half a file.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        throw IniFileError(unable.toStdString());
    const QByteArray bytes = toText().toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw IniFileError(unable.toStdString());
    // Takes over the new stamp, so that Refresh does not treat this save as a change from outside.
    fileStamp(m_fileName, m_loadedSize, m_loadedMtime);
}

void IniFile::changed()
{
    if (m_autoSave)
        UpdateFile();
}

// Finds every section of that name, in file order. A range runs from its header up to, but not
// including, the next header: "[A]", "x=1", "[B]" gives 0 to 2 for A. Ranges are indexes and go
// stale once m_lines grows or shrinks.
std::vector<IniFile::SectionRange> IniFile::sections(const QString& name) const
{
    std::vector<SectionRange> out;
    const QString n = name.trimmed();
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        if (!m_lines[i].isSection || !sameName(m_lines[i].key, n))
            continue;
        SectionRange r { i, i + 1 };
        while (r.end < qsizetype(m_lines.size()) && !m_lines[r.end].isSection)
            ++r.end;
        out.push_back(r);
    }
    return out;
}

qsizetype IniFile::findKey(const SectionRange& r, const QString& key) const
{
    const QString k = key.trimmed();
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (m_lines[i].isKey && sameName(m_lines[i].key, k))
            return i;
    return -1;
}

// def is for a missing section or key; a key with nothing after '=' returns empty text.
QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    Refresh();
    const auto rs = sections(section);
    if (rs.empty())
        return def;
    const qsizetype i = findKey(rs.front(), key);
    return i < 0 ? def : m_lines[i].value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString s = ReadString(section, key, QString());
    int64_t v = 0;
    // Parsed in 64 bits so that a number such as 3000000000 is seen to be out of range and gives
    // def instead of wrapping.
    if (!parseInteger(s, v) || v < INT32_MIN || v > INT32_MAX)
        return def;
    return int(v);
}

// Accepts the words true and false in any case, and otherwise a number, where anything but 0 is
// true. WriteBool writes 1 or 0, which the number path reads.
bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const QString s = ReadString(section, key, QString());
    if (s.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    double v = 0;
    return parseFloat(ReadString(section, key, QString()), v) ? v : def;
}

double IniFile::ReadDate(const QString& section, const QString& key, double def) const
{
    double v = 0;
    return parseDateTime(ReadString(section, key, QString()), v) ? v : def;
}

double IniFile::ReadDateTime(const QString& section, const QString& key, double def) const { return ReadDate(section, key, def); }
double IniFile::ReadTime(const QString& section, const QString& key, double def) const { return ReadDate(section, key, def); }

// The checks come before anything is touched, so a refused name or value leaves lines and file
// alone. A missing section is added at the end, after a blank line unless one is there.
void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    checkSection(section);
    checkKey(key);
    checkValue(value);
    Refresh();
    const QString v = value.trimmed();
    const auto rs = sections(section);
    if (rs.empty()) {
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(Line {});
        Line h;
        h.isSection = true;
        h.key = section.trimmed();
        h.text = u'[' + h.key + u']';
        m_lines.push_back(h);
        Line l;
        l.isKey = true;
        l.key = key.trimmed();
        l.value = v;
        l.text = l.key + u'=' + v;
        m_lines.push_back(l);
    } else if (const qsizetype i = findKey(rs.front(), key); i >= 0) {
        Line& l = m_lines[i];
        // Nothing to do means no save either. The raw text is compared too, so "a = 1" is
        // rewritten as "a=1" even when the value is the same.
        if (l.value == v && l.text == l.key + u'=' + v)
            return;
        l.value = v;
        l.text = l.key + u'=' + v;
    } else {
        qsizetype at = rs.front().end;
        // Goes back over blank lines, so the new key joins the section's last entry and the gap
        // before the next header remains. With a header at 0, a key at 1, a blank at 2 and end 3,
        // it is inserted at 2.
        while (at > rs.front().header + 1 && m_lines[at - 1].text.trimmed().isEmpty())
            --at;
        Line l;
        l.isKey = true;
        l.key = key.trimmed();
        l.value = v;
        l.text = l.key + u'=' + v;
        m_lines.insert(m_lines.begin() + at, l);
    }
    changed();
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, floatToStr(value));
}

void IniFile::WriteDate(const QString& section, const QString& key, double value)
{
    WriteString(section, key, formatDateTime(QStringLiteral("yyyy-mm-dd"), value));
}

void IniFile::WriteDateTime(const QString& section, const QString& key, double value)
{
    // In these patterns mm is the month and nn the minute.
    WriteString(section, key, formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value));
}

void IniFile::WriteTime(const QString& section, const QString& key, double value)
{
    WriteString(section, key, formatDateTime(QStringLiteral("hh:nn:ss"), value));
}

namespace {

// Keeps entries while they fit into a profile buffer of maxBytes (each entry and the list
// end with a NUL).
QStringList cut(const QStringList& entries, int maxBytes)
{
    if (maxBytes <= 0)
        return entries;
    QStringList out;
    // Starts at 1 for the NUL that ends the list. With maxBytes 8, "abc" brings it to 5 and "de"
    // to 8, and a further entry ends the list, even if a later one were shorter.
    qsizetype used = 1;
    for (const QString& e : entries) {
        const qsizetype n = e.toUtf8().size() + 1;
        if (used + n > maxBytes)
            break;
        used += n;
        out << e;
    }
    return out;
}

} // namespace

// Shared by ReadSection and ReadSectionValues. Lines such as "=x", which have a value but no key,
// are left out.
QStringList IniFile::sectionEntries(const QString& section, bool withValues, int maxBytes) const
{
    Refresh();
    QStringList out;
    const auto rs = sections(section);
    if (rs.empty())
        return out;
    for (qsizetype i = rs.front().header + 1; i < rs.front().end; ++i)
        if (m_lines[i].isKey && !m_lines[i].key.isEmpty())
            out << (withValues ? m_lines[i].key + u'=' + m_lines[i].value : m_lines[i].key);
    return cut(out, maxBytes);
}

QStringList IniFile::ReadSection(const QString& section, int maxBytes) const
{
    return sectionEntries(section, false, maxBytes);
}

QStringList IniFile::ReadSections() const
{
    Refresh();
    QStringList out;
    for (const Line& l : m_lines) {
        if (!l.isSection)
            continue;
        // Sections of the same name are listed once, in the spelling of the first.
        bool seen = false;
        for (const QString& s : out)
            seen = seen || sameName(s, l.key);
        if (!seen)
            out << l.key;
    }
    return out;
}

QStringList IniFile::ReadSectionValues(const QString& section, int maxBytes) const
{
    return sectionEntries(section, true, maxBytes);
}

void IniFile::EraseSection(const QString& section)
{
    Refresh();
    const auto rs = sections(section);
    if (rs.empty())
        return;
    // Removes all sections of that name, with the comments inside them. It goes from last to
    // first, because erasing shifts the indexes of the lines behind.
    for (auto it = rs.rbegin(); it != rs.rend(); ++it)
        m_lines.erase(m_lines.begin() + it->header, m_lines.begin() + it->end);
    changed();
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Refresh();
    const auto rs = sections(section);
    if (rs.empty())
        return;
    const qsizetype i = findKey(rs.front(), key);
    if (i < 0)
        return;
    // Takes out the first match; if the key stands twice in the section, later reads find the
    // second one.
    m_lines.erase(m_lines.begin() + i);
    changed();
}

bool IniFile::SectionExists(const QString& section) const
{
    Refresh();
    return !sections(section).empty();
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    Refresh();
    const auto rs = sections(section);
    return !rs.empty() && findKey(rs.front(), key) >= 0;
}

// Replaces a section as a whole. All values are checked before the old lines go, and the new
// section is put at the end of the text, wherever it stood before. An empty list leaves a bare
// header.
void IniFile::WriteSection(const QString& section, const std::vector<std::pair<QString, QString>>& values)
{
    checkSection(section);
    for (const auto& [k, v] : values) {
        checkKey(k);
        checkValue(v);
    }
    Refresh();
    for (const auto& r : [this, &section] { auto v = sections(section); std::reverse(v.begin(), v.end()); return v; }())
        m_lines.erase(m_lines.begin() + r.header, m_lines.begin() + r.end);
    if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
        m_lines.push_back(Line {});
    Line h;
    h.isSection = true;
    h.key = section.trimmed();
    h.text = u'[' + h.key + u']';
    m_lines.push_back(h);
    for (const auto& [k, v] : values) {
        Line l;
        l.isKey = true;
        l.key = k.trimmed();
        l.value = v.trimmed();
        l.text = l.key + u'=' + l.value;
        m_lines.push_back(l);
    }
    changed();
}

// Joins fields with commas and quotes those with a blank, control character, comma or quote,
// doubling inner quotes: the fields a b and c"d become "a b","c""d".
QString toCommaText(const QStringList& fields)
{
    QStringList out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& f = fields[i];
        // An empty last field is written as "" so that reading it back keeps it.
        bool quote = f.isEmpty() && i == fields.size() - 1;
        for (QChar c : f)
            quote = quote || c.unicode() <= u' ' || c == u',' || c == u'"';
        if (!quote) {
            out << f;
            continue;
        }
        QString q = f;
        q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out << u'"' + q + u'"';
    }
    return out.join(u',');
}

// Reverses toCommaText, and also accepts blanks as separators: "a b,c" gives three fields. A NUL
// outside quotes ends the text.
QStringList fromCommaText(const QString& text)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n && text[i] != u'\0') {
        QString field;
        if (text[i] == u'"') {
            ++i;
            // A doubled quote stands for one quote character, a single one closes the field. If
            // the closing quote is missing, the field runs to the end of the text.
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > u' ' && text[i] != u',')
                ++i;
            field = text.mid(start, i - start);
            if (i == start && i < n && text[i] != u',' && text[i] != u'\0')
                ++i; // never stall on an unexpected character
        }
        out << field;
        skipBlanks();
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
            // A comma at the very end adds no field: "a," gives just a, while "a,,b" keeps its
            // empty middle field.
            if (i >= n)
                break;
        }
        // Text right after a closing quote that is neither a blank nor a comma starts the
        // next field, as the class library reads it.
    }
    return out;
}

} // namespace vmo
