/*
 * Turns the text of a scheme file into a SyntaxScheme and back. The reader goes through the text
 * once, line by line, carrying the current section along; a fault is noted with its line and
 * reading goes on. The writer puts out the same sections in a fixed order, through helpers that
 * mirror the reader's own, so a change to the format has to be made on both sides. One table,
 * indexed by TokenClass, supplies the names in style headings and the captions for the user.
 */
#include "ide/editor/syntax_scheme.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vmo::ide {

namespace {

// name is the fixed spelling used in scheme files and is never translated; caption is the source
// text that tokenClassCaption translates.
struct ClassNames {
    const char* name;
    const char* caption;
};

// Rows are found by TokenClass value, so they must stand in the order of the enum. A class added
// there without a row here would leave null pointers that the functions below read.
const ClassNames classNames[TokenClassCount] = {
    { "Default", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Текст") },
    { "Comment", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Комментарий") },
    { "String", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Строка") },
    { "Number", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Число") },
    { "Keyword", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Ключевое слово") },
    { "Type", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Тип, стандартная функция") },
    { "Identifier", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Идентификатор") },
    { "Operator", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Знак операции") },
    { "Directive", QT_TRANSLATE_NOOP("vmo::ide::SyntaxScheme", "Директива") },
};

// None and Unknown differ in reporting: before the first heading each value line is a problem of
// its own, while below a bad heading the lines are skipped, as the heading was reported already.
enum class Section { None, Scheme, Syntax, Keywords, Types, Style, Unknown };

// On false, out is left as it was, so a bad value in a file keeps the default of the scheme.
bool parseBool(const QString& value, bool& out)
{
    const QString v = value.toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes")) {
        out = true;
        return true;
    }
    if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no")) {
        out = false;
        return true;
    }
    return false;
}

// Empty text succeeds and gives an invalid colour, which in a style means "inherit". A caller that
// needs a real colour has to test isValid() as well, as the Paper key does.
bool parseColor(const QString& value, QColor& out)
{
    if (value.isEmpty()) {
        out = QColor();
        return true;
    }
    // Besides "#000080" this takes the colour names Qt knows, such as "navy".
    const QColor c = QColor::fromString(value);
    if (!c.isValid())
        return false;
    out = c.toRgb();
    return true;
}

// The reverse of parseColor: an invalid colour becomes empty text, which reads back as invalid.
QString colorText(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexRgb) : QString();
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The two halves of "open close".
bool parsePair(const QString& value, QPair<QString, QString>& out)
{
    // Runs of spaces count as one separator, so "{   }" gives "{" and "}". One part or three is a
    // failure and leaves out untouched; neither half can contain a space.
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    out = { parts[0], parts[1] };
    return true;
}

// Writes the words separated by spaces, in lines of at most 90 characters; an empty list writes
// nothing.
void appendWords(QByteArray& out, const QStringList& words)
{
    QString line;
    for (const QString& w : words) {
        // The 1 is the space before the word: with 85 characters in the line a word of 4 still
        // fits (90), a word of 5 makes 91 and starts a new line. A single word longer than 90 gets
        // a line to itself, since an empty line is never flushed.
        if (!line.isEmpty() && line.size() + 1 + w.size() > 90) {
            out += line.toUtf8() + '\n';
            line.clear();
        }
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line += w;
    }
    if (!line.isEmpty())
        out += line.toUtf8() + '\n';
}

} // namespace

QString tokenClassName(TokenClass cls)
{
    return cls < TokenClassCount ? QString::fromLatin1(classNames[cls].name) : QString();
}

QString tokenClassCaption(TokenClass cls)
{
    // The translation is looked up at each call, so it follows the translator installed at that
    // time. The context must be the one given to QT_TRANSLATE_NOOP in the table, or the lookup
    // finds nothing.
    return cls < TokenClassCount
        ? QCoreApplication::translate("vmo::ide::SyntaxScheme", classNames[cls].caption)
        : QString();
}

bool tokenClassFromName(const QString& name, TokenClass& cls)
{
    // cls is written only on a match.
    for (int i = 0; i < TokenClassCount; ++i)
        if (name.compare(QLatin1String(classNames[i].name), Qt::CaseInsensitive) == 0) {
            cls = TokenClass(i);
            return true;
        }
    return false;
}

// Whatever scheme held before is replaced, even when the text is faulty. The result tells of
// faults also when the caller passes no problem list.
bool parseScheme(const QByteArray& bytes, SyntaxScheme& scheme, std::vector<SchemeProblem>* problems)
{
    bool ok = true;
    auto problem = [&](int line, const QString& message) {
        ok = false;
        if (problems)
            problems->push_back({ line, message });
    };
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        problem(1, QStringLiteral("the text is not UTF-8"));
    // trimmed() does not take a byte order mark for white space, so one left in place would hide
    // the '[' or ';' that opens the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A fresh scheme: a file says everything it wants.
    scheme = SyntaxScheme();
    // Both values last from one heading to the next. styleClass has a meaning only while section
    // is Style.
    Section section = Section::None;
    TokenClass styleClass = tcDefault;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Trimming also removes the '\r' of Windows line ends. The tests for ';' and '[' come
        // before any look at the section, so they hold inside word lists too; a ';' further along
        // a line belongs to the value.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                problem(lineNo, QStringLiteral("a section name must end with ']'"));
                // Without this the lines below the broken heading would go into the section before
                // it.
                section = Section::Unknown;
                continue;
            }
            // "[Style Comment]" gives "Style Comment"; mid(6) then skips "Style " and leaves
            // "Comment", which tokenClassFromName turns into styleClass within the condition
            // itself. A style heading with an unknown class therefore falls through to the unknown
            // section.
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.compare(QLatin1String("Scheme"), Qt::CaseInsensitive) == 0)
                section = Section::Scheme;
            else if (name.compare(QLatin1String("Syntax"), Qt::CaseInsensitive) == 0)
                section = Section::Syntax;
            else if (name.compare(QLatin1String("Keywords"), Qt::CaseInsensitive) == 0)
                section = Section::Keywords;
            else if (name.compare(QLatin1String("Types"), Qt::CaseInsensitive) == 0)
                section = Section::Types;
            else if (name.startsWith(QLatin1String("Style "), Qt::CaseInsensitive)
                && tokenClassFromName(name.mid(6).trimmed(), styleClass))
                section = Section::Style;
            else {
                problem(lineNo, QStringLiteral("unknown section [%1]").arg(name));
                section = Section::Unknown;
            }
            continue;
        }
        if (section == Section::Unknown)
            continue; // reported once, at its heading
        // Word lists are taken before the search for '=', as their lines have no key. A section
        // that appears twice adds to the list.
        if (section == Section::Keywords || section == Section::Types) {
            const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            (section == Section::Keywords ? scheme.keywords : scheme.types) << words;
            continue;
        }
        // The first '=' divides the line, so a value may contain more of them: "Name = a=b" gives
        // "a=b". Position 0 means a line without a key and is refused like a line without '='.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            problem(lineNo, QStringLiteral("expected 'key = value'"));
            continue;
        }
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // Quotes the key as the file spells it, not the lower-case form used for comparing.
        auto bad = [&](const char* what) { problem(lineNo, QStringLiteral("%1: %2 '%3'").arg(line.left(eq).trimmed(), QLatin1String(what), value)); };
        switch (section) {
        case Section::None:
            problem(lineNo, QStringLiteral("a value outside any section"));
            break;
        case Section::Scheme:
            if (key == QLatin1String("name"))
                scheme.name = value;
            else if (key == QLatin1String("font")) {
                if (value.isEmpty())
                    bad("no font family");
                else
                    scheme.fontFamily = value;
            } else if (key == QLatin1String("fontsize")) {
                // toInt refuses trailing text, so "10pt" is a fault just as 3 or 73 is; the size
                // set before then stays.
                bool isNumber = false;
                const int size = value.toInt(&isNumber);
                if (!isNumber || size < 4 || size > 72)
                    bad("not a font size from 4 to 72");
                else
                    scheme.fontSize = size;
            } else if (key == QLatin1String("paper")) {
                // The paper has nothing to inherit from, so the empty value that parseColor
                // accepts is a fault here, and white is put back in place of the invalid colour.
                if (!parseColor(value, scheme.paper) || !scheme.paper.isValid()) {
                    scheme.paper = QColor(Qt::white);
                    bad("not a colour");
                }
            } else if (key == QLatin1String("casesensitive")) {
                if (!parseBool(value, scheme.caseSensitive))
                    bad("not true or false");
            } else if (key == QLatin1String("identifierchars"))
                scheme.identifierChars = value;
            else
                problem(lineNo, QStringLiteral("unknown key '%1' in [Scheme]").arg(line.left(eq).trimmed()));
            break;
        case Section::Syntax:
            // Keys that may be repeated append to their lists; the single ones, such as String,
            // keep the last value given.
            if (key == QLatin1String("linecomment")) {
                if (value.isEmpty())
                    bad("empty comment opener");
                else
                    scheme.lineComments << value;
            } else if (key == QLatin1String("linecommentword")) {
                if (value.isEmpty() || value.contains(QLatin1Char(' ')))
                    bad("not a single word");
                else
                    scheme.lineCommentWords << value;
            } else if (key == QLatin1String("blockcomment") || key == QLatin1String("directive")) {
                // Both keys take an "opener closer" pair and differ only in the list that receives
                // it.
                QPair<QString, QString> pair;
                if (!parsePair(value, pair))
                    bad("not an opener and a closer");
                else
                    (key == QLatin1String("directive") ? scheme.directives : scheme.blockComments) << pair;
            } else if (key == QLatin1String("string"))
                scheme.stringQuotes = value;
            else if (key == QLatin1String("stringescape")) {
                if (value.compare(QLatin1String("double"), Qt::CaseInsensitive) == 0)
                    scheme.escape = StringEscape::Doubled;
                else if (value.compare(QLatin1String("backslash"), Qt::CaseInsensitive) == 0)
                    scheme.escape = StringEscape::Backslash;
                else
                    bad("not 'double' or 'backslash'");
            } else if (key == QLatin1String("charprefix"))
                scheme.charPrefix = value;
            else if (key == QLatin1String("hexprefix")) {
                if (value.isEmpty())
                    bad("empty prefix");
                else
                    scheme.hexPrefixes << value;
            } else
                problem(lineNo, QStringLiteral("unknown key '%1' in [Syntax]").arg(line.left(eq).trimmed()));
            break;
        case Section::Style: {
            // A second section for the same class changes only the keys it names, since it works
            // on the same element.
            TokenStyle& style = scheme.styles[styleClass];
            if (key == QLatin1String("foreground")) {
                if (!parseColor(value, style.foreground))
                    bad("not a colour");
            } else if (key == QLatin1String("background")) {
                if (!parseColor(value, style.background))
                    bad("not a colour");
            } else if (key == QLatin1String("bold")) {
                if (!parseBool(value, style.bold))
                    bad("not true or false");
            } else if (key == QLatin1String("italic")) {
                if (!parseBool(value, style.italic))
                    bad("not true or false");
            } else if (key == QLatin1String("underline")) {
                if (!parseBool(value, style.underline))
                    bad("not true or false");
            } else
                problem(lineNo, QStringLiteral("unknown key '%1' in [Style %2]").arg(line.left(eq).trimmed(), tokenClassName(styleClass)));
            break;
        }
        // Lines of these sections were dealt with before the switch; they are listed so that each
        // Section value has its case.
        case Section::Keywords:
        case Section::Types:
        case Section::Unknown:
            break;
        }
    }
    return ok;
}

// Scalar values are written even when they equal the defaults, so the text does not depend on what
// a fresh scheme contains.
QByteArray writeScheme(const SyntaxScheme& s)
{
    QByteArray out;
    auto line = [&out](const QString& key, const QString& value) { out += (key + QStringLiteral(" = ") + value).toUtf8() + '\n'; };
    out += "; Velmora syntax scheme\n[Scheme]\n";
    line(QStringLiteral("Name"), s.name);
    line(QStringLiteral("Font"), s.fontFamily);
    line(QStringLiteral("FontSize"), QString::number(s.fontSize));
    line(QStringLiteral("Paper"), colorText(s.paper));
    line(QStringLiteral("CaseSensitive"), boolText(s.caseSensitive));
    line(QStringLiteral("IdentifierChars"), s.identifierChars);
    out += "\n[Syntax]\n";
    // One line per entry, because the reader takes the whole value as a single entry.
    for (const QString& c : s.lineComments)
        line(QStringLiteral("LineComment"), c);
    for (const QString& w : s.lineCommentWords)
        line(QStringLiteral("LineCommentWord"), w);
    for (const auto& b : s.blockComments)
        line(QStringLiteral("BlockComment"), b.first + QLatin1Char(' ') + b.second);
    for (const auto& d : s.directives)
        line(QStringLiteral("Directive"), d.first + QLatin1Char(' ') + d.second);
    line(QStringLiteral("String"), s.stringQuotes);
    line(QStringLiteral("StringEscape"), s.escape == StringEscape::Doubled ? QStringLiteral("double") : QStringLiteral("backslash"));
    // Leaving the key out loses nothing: parseScheme starts from a scheme whose prefix is empty.
    if (!s.charPrefix.isEmpty())
        line(QStringLiteral("CharPrefix"), s.charPrefix);
    for (const QString& h : s.hexPrefixes)
        line(QStringLiteral("HexPrefix"), h);
    out += "\n[Keywords]\n";
    appendWords(out, s.keywords);
    out += "\n[Types]\n";
    appendWords(out, s.types);
    // Each class gets its section, also one with no colours of its own; its empty values read back
    // as "inherit".
    for (int i = 0; i < TokenClassCount; ++i) {
        const TokenStyle& st = s.styles[i];
        out += "\n[Style " + tokenClassName(TokenClass(i)).toUtf8() + "]\n";
        line(QStringLiteral("Foreground"), colorText(st.foreground));
        line(QStringLiteral("Background"), colorText(st.background));
        line(QStringLiteral("Bold"), boolText(st.bold));
        line(QStringLiteral("Italic"), boolText(st.italic));
        line(QStringLiteral("Underline"), boolText(st.underline));
    }
    return out;
}

// Built without reading a file, so it is available when the schemes on disk are not. The classes
// not set here keep invalid colours and thus take the black of the default class and the white
// paper.
SyntaxScheme plainScheme()
{
    SyntaxScheme s;
    s.name = QStringLiteral("Plain");
    s.stringQuotes = QStringLiteral("'\"");
    s.lineComments << QStringLiteral("//");
    s.styles[tcDefault].foreground = QColor(Qt::black);
    s.styles[tcComment].foreground = QColor(0x80, 0x80, 0x80);
    s.styles[tcString].foreground = QColor(0x80, 0x80, 0x80);
    return s;
}

} // namespace vmo::ide
