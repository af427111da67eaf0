/*
 * Reads a template's text into page settings and an ordered list of items. load() fetches the file
 * and tidies its characters; parse() then walks the lines once, tracking how deep it is inside
 * objects, and hands each property to the setter for the report or for the current item. An item
 * joins the list only at its own 'end'. The first mistake throws, so a caller never receives a
 * half-read template.
 */
#include "fiscalole/print/receipt_template.h"

#include <QFile>
#include <QStringList>

namespace vmo::fiscal {

namespace {

// load() applies this limit to bytes, parse() to the characters of the decoded text.
constexpr qsizetype kMaxTemplateBytes = 1 << 20;
constexpr size_t kMaxItems = 500;

// Being noreturn, it can close a function that returns a value, as in unquote() and boolean().
[[noreturn]] void fail(int line, const QString& what)
{
    throw TemplateError(QStringLiteral("template line %1: %2").arg(line).arg(what).toStdString());
}

// A value without a leading quote is taken as it stands. 'it''s' gives it's, while 'a' b and an
// unclosed 'abc are errors.
QString unquote(const QString& value, int line)
{
    if (!value.startsWith(QLatin1Char('\'')))
        return value;
    QString out;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\'')) {
            if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                ++i;
                continue;
            }
            // The value arrives trimmed from parse(), so the closing quote has to be its last
            // character.
            if (i + 1 != value.size())
                fail(line, QStringLiteral("text after a closing quote"));
            return out;
        }
        out += value[i];
    }
    fail(line, QStringLiteral("unterminated text"));
}

double number(const QString& value, int line, double low, double high)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !(d >= low && d <= high))
        fail(line, QStringLiteral("'%1' is not a number from %2 to %3").arg(value).arg(low).arg(high));
    return d;
}

bool boolean(const QString& value, int line)
{
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    fail(line, QStringLiteral("'%1' is not True or False").arg(value));
}

// Properties are not tied to the item's kind: Size on a text is accepted and range-checked, though
// only QR codes use it. If a property is repeated, the last value wins.
void setItemProperty(TemplateItem& item, const QString& name, const QString& raw, int line)
{
    const auto is = [&](const char* p) { return name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0; };
    if (is("Text"))
        item.text = unquote(raw, line);
    else if (is("FontName"))
        item.fontName = unquote(raw, line);
    else if (is("FontSize"))
        item.fontSize = number(raw, line, 2, 72);
    else if (is("Bold"))
        item.bold = boolean(raw, line);
    else if (is("Size"))
        item.size = number(raw, line, 5, 200);
    else if (is("SpaceBefore"))
        item.spaceBefore = number(raw, line, 0, 200);
    else if (is("SpaceAfter"))
        item.spaceAfter = number(raw, line, 0, 200);
    else if (is("Height"))
        item.height = number(raw, line, 0, 1000);
    else if (is("Align")) {
        if (raw.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
            item.align = TemplateItem::Align::Left;
        else if (raw.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0)
            item.align = TemplateItem::Align::Center;
        else if (raw.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
            item.align = TemplateItem::Align::Right;
        else
            fail(line, QStringLiteral("unknown alignment '%1'").arg(raw));
    } else if (is("Level")) {
        const QString l = raw.toUpper();
        // The length test is needed because contains() looks for a substring: "LM" or an empty
        // value would otherwise pass. Lower case is accepted, so m is stored as 'M'.
        if (l.size() != 1 || !QStringLiteral("LMQH").contains(l))
            fail(line, QStringLiteral("unknown QR level '%1'").arg(raw));
        item.level = l[0].toLatin1();
    } else {
        fail(line, QStringLiteral("unknown property '%1'").arg(name));
    }
}

void setReportProperty(ReceiptTemplate& t, const QString& name, const QString& raw, int line)
{
    const auto is = [&](const char* p) { return name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0; };
    if (is("PageWidth")) {
        t.pageWidth = number(raw, line, 20, 500);
    } else if (is("PageHeight")) {
        t.pageHeight = number(raw, line, 0, 5000);
    } else if (is("Margins")) {
        // Only spaces separate the numbers, and a run of them counts as one; numbers parted by
        // tabs stay one piece and are refused.
        const QStringList parts = raw.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 4)
            fail(line, QStringLiteral("Margins needs four numbers"));
        t.marginLeft = number(parts[0], line, 0, 100);
        t.marginTop = number(parts[1], line, 0, 100);
        t.marginRight = number(parts[2], line, 0, 100);
        t.marginBottom = number(parts[3], line, 0, 100);
    } else {
        fail(line, QStringLiteral("unknown property '%1'").arg(name));
    }
}

} // namespace

ReceiptTemplate ReceiptTemplate::parse(const QString& text)
{
    if (text.size() > kMaxTemplateBytes)
        throw TemplateError("template too large");
    ReceiptTemplate t;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int depth = 0; // 0 outside, 1 in the report, 2 in an item
    bool header = false, sawReport = false, ended = false;
    TemplateItem item;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Counted from 1 with blank and comment lines included, so the number in an error matches
        // a text editor's.
        const int line = int(i + 1);
        const QString s = lines[i].trimmed();
        // Skipped ahead of the other checks, so blank lines and comments may also stand before the
        // header and after the final 'end'.
        if (s.isEmpty() || s.startsWith(QLatin1Char('#')))
            continue;
        if (!header) {
            if (s != QLatin1String("receipt-template 1"))
                fail(line, QStringLiteral("not a receipt template (expected 'receipt-template 1')"));
            header = true;
            continue;
        }
        if (ended)
            fail(line, QStringLiteral("text after the report's end"));
        if (s.startsWith(QLatin1String("object "))) {
            // Seven is the length of "object ". From "object MemoBill: TReceiptMemo" the rest is
            // split at the colon into MemoBill and TReceiptMemo; a missing colon or an empty name
            // is an error.
            const QString decl = s.mid(7).trimmed();
            const qsizetype colon = decl.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                fail(line, QStringLiteral("expected 'object Name: Class'"));
            const QString name = decl.left(colon).trimmed();
            const QString cls = decl.mid(colon + 1).trimmed();
            if (depth == 0) {
                if (cls != QLatin1String("TReceiptReport") || sawReport)
                    fail(line, QStringLiteral("the template holds one TReceiptReport"));
                sawReport = true;
                depth = 1;
                continue;
            }
            if (depth != 1)
                fail(line, QStringLiteral("objects do not nest in '%1'").arg(item.name));
            // Starts from the defaults again, so nothing set on the previous item carries over.
            item = TemplateItem {};
            item.name = name;
            if (cls == QLatin1String("TReceiptMemo"))
                item.kind = TemplateItem::Kind::Memo;
            else if (cls == QLatin1String("TReceiptQRCode"))
                item.kind = TemplateItem::Kind::QRCode;
            else if (cls == QLatin1String("TReceiptText"))
                item.kind = TemplateItem::Kind::Text;
            else if (cls == QLatin1String("TReceiptSpacer"))
                item.kind = TemplateItem::Kind::Spacer;
            else
                fail(line, QStringLiteral("unknown class '%1'").arg(cls));
            depth = 2;
            continue;
        }
        if (s == QLatin1String("end")) {
            if (depth == 2) {
                // The check runs before adding: item 500 is accepted and item 501 fails at its
                // 'end'.
                if (t.items.size() >= kMaxItems)
                    fail(line, QStringLiteral("too many objects"));
                t.items.push_back(item);
                depth = 1;
            } else if (depth == 1) {
                depth = 0;
                ended = true;
            } else {
                fail(line, QStringLiteral("'end' without an object"));
            }
            continue;
        }
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        // Only the first '=' splits the line, so Text = 'a=b' keeps its second one in the value. A
        // line with no '=' or with no name before it is refused.
        if (eq <= 0 || depth == 0)
            fail(line, QStringLiteral("expected 'Property = value' inside an object"));
        const QString name = s.left(eq).trimmed();
        const QString value = s.mid(eq + 1).trimmed();
        if (depth == 1)
            setReportProperty(t, name, value, line);
        else
            setItemProperty(item, name, value, line);
    }
    // Catches an empty text as well as a report or item still open after the last line.
    if (!header || !ended)
        fail(int(lines.size()), QStringLiteral("the template ends early"));
    // Checked only now because PageWidth and Margins may come in either order. On a 56 mm page,
    // side margins adding up to 51 or more are refused, so more than 5 mm stays printable.
    if (t.marginLeft + t.marginRight >= t.pageWidth - 5)
        throw TemplateError("the margins leave no room on the page");
    return t;
}

ReceiptTemplate ReceiptTemplate::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    // Asking for one byte over the limit reveals an oversized file without reading all of it.
    const QByteArray data = f.read(kMaxTemplateBytes + 1);
    if (data.size() > kMaxTemplateBytes)
        throw TemplateError(QStringLiteral("%1 is too large for a template").arg(path).toStdString());
    QString text = QString::fromUtf8(data);
    // A byte order mark left in place would keep the first line from matching the header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QLatin1Char('\r'));
    return parse(text);
}

// Returns the first match if names repeat, or null if there is none. The pointer leads into
// `items`, so it is valid only while that vector lives unchanged.
const TemplateItem* ReceiptTemplate::find(const QString& name) const
{
    for (const auto& i : items)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

} // namespace vmo::fiscal
