/*
 * Keeps an ordered list of strings and binds it to scripts as TStringList. Text, comma text and
 * delimited text are parsed into items that all go through add, so a sorted list places them and
 * applies its duplicates rule whatever their source. Name and value access works on items of the
 * form name=value, split at the first equals sign. Lookups, add and sort compare by the same
 * caseSensitive flag. Bad indexes and refused operations raise rtti::Error under the class name
 * EStringListError.
 */
#include "platform/script/delphi/stringlist.h"

#include "platform/rtti/binding.h"

#include <QFile>

#include <algorithm>

namespace vmo::script {

// Accepts 0 to size - 1, so an empty list rejects every index. The accessors call it before
// touching items, because QStringList itself does not report a bad index as an error a script can
// handle.
void StringList::checkIndex(int i) const
{
    if (i < 0 || i >= items.size())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i), QStringLiteral("EStringListError"));
}

int StringList::add(const QString& s)
{
    // Unsorted lists append without consulting duplicates; that setting matters only in the sorted
    // branch below.
    if (!sorted) {
        items << s;
        return items.size() - 1;
    }
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The binary search relies on items already being in order under this same case rule. It
    // yields the first item not less than s, so one comparison there is enough to detect an equal
    // string.
    auto it = std::lower_bound(items.begin(), items.end(), s, [cs](const QString& a, const QString& b) { return a.compare(b, cs) < 0; });
    if (it != items.end() && it->compare(s, cs) == 0) {
        // With 0 the existing item stays and its index is returned: adding "B" to [a, b] without
        // case sensitivity returns 1 and changes nothing. With 1 the code falls through and the
        // new string goes in front of its equals.
        if (duplicates == 0)
            return int(it - items.begin());
        if (duplicates == 2)
            throw rtti::Error(QStringLiteral("String list does not allow duplicates"), QStringLiteral("EStringListError"));
    }
    const int at = int(it - items.begin());
    items.insert(at, s);
    return at;
}

void StringList::insert(int index, const QString& s)
{
    // A caller's position could break the order that add searches by, so a sorted list refuses it.
    if (sorted)
        throw rtti::Error(QStringLiteral("Operation not allowed on sorted list"), QStringLiteral("EStringListError"));
    // Unlike checkIndex this allows index == size, which appends.
    if (index < 0 || index > items.size())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EStringListError"));
    items.insert(index, s);
}

void StringList::remove(int index)
{
    checkIndex(index);
    items.removeAt(index);
}

int StringList::indexOf(const QString& s) const
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A linear scan that works in any order and returns the first match, or -1.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(s, cs) == 0)
            return i;
    return -1;
}

int StringList::indexOfName(const QString& name) const
{
    for (int i = 0; i < items.size(); ++i) {
        const int eq = items[i].indexOf(u'=');
        // An item without an equals sign has no name and is skipped, while "=x" has the empty
        // name.
        if (eq >= 0 && items[i].left(eq).compare(name, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString StringList::text() const
{
    QString out;
    // The last item gets a line end too, which setText drops again when reading.
    for (const QString& s : items)
        out += s + QStringLiteral("\r\n");
    return out;
}

void StringList::setText(const QString& t)
{
    items.clear();
    QString norm = t;
    // CRLF pairs go first; replacing lone carriage returns before them would turn each pair into
    // two line ends and add empty items.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = norm.split(u'\n');
    // "a\r\nb\r\n" splits into a, b and an empty tail, which is removed. Only one is dropped, so a
    // final blank line survives as an item, and empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& l : lines)
        add(l);
}

namespace {

// A blank in the class library's sense: a control character or the space.
bool blank(QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; }

// Doubles each inner quote so that the reader can tell it from the closing one: a"b becomes
// "a""b".
QString quoted(const QString& s, QChar quote)
{
    QString q = s;
    q.replace(quote, QString(2, quote));
    return quote + q + quote;
}

} // namespace

QString StringList::delimitedText() const
{
    // Without this a list holding one empty string would give the same text as an empty list.
    if (items.size() == 1 && items[0].isEmpty())
        return QString(2, quoteChar);
    QString out;
    for (int i = 0; i < items.size(); ++i) {
        const QString& s = items[i];
        // Quotes whatever setDelimitedText would otherwise split or misread: "a b" needs quotes
        // unless the delimiter is strict.
        bool quote = false;
        for (QChar c : s)
            if (c == quoteChar || c == delimiter || c.isNull() || (!strictDelimiter && c.unicode() <= u' ')) {
                quote = true;
                break;
            }
        if (i > 0)
            out += delimiter;
        out += quote ? quoted(s, quoteChar) : s;
    }
    return out;
}

QString StringList::commaText() const
{
    // The temporary has the default comma, double quote and non-strict settings, so this object's
    // own delimiter settings play no part.
    StringList tmp;
    tmp.items = items;
    return tmp.delimitedText();
}

// As the class library reads it: blanks around items go, and (unless the delimiter is
// strict) blanks inside an unquoted text separate items too; a quoted item keeps
// everything up to its closing quote, a doubled quote standing for one.
void StringList::setDelimitedText(const QString& t)
{
    items.clear();
    const qsizetype n = t.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        if (!strictDelimiter)
            while (i < n && blank(t[i]))
                ++i;
    };
    skipBlanks();
    // By default settings, a, "b ""c"" d", gives three items: a, then b "c" d, then an empty one.
    while (i < n) {
        QString item;
        if (t[i] == quoteChar) {
            ++i;
            while (i < n) {
                if (t[i] == quoteChar) {
                    if (i + 1 < n && t[i + 1] == quoteChar) {
                        item += quoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += t[i++];
            }
        } else {
            const qsizetype from = i;
            while (i < n && t[i] != delimiter && (strictDelimiter || t[i].unicode() > u' '))
                ++i;
            item = t.mid(from, i - from);
        }
        add(item);
        skipBlanks();
        // With no delimiter here the loop simply starts the next item, which is how blanks alone
        // separate. A delimiter that ends the text still has an empty item after it.
        if (i < n && t[i] == delimiter) {
            if (i + 1 == n)
                add(QString());
            ++i;
            skipBlanks();
        }
    }
}

void StringList::setCommaText(const QString& t)
{
    // Parses in this object, not in a temporary as commaText does, because add must see its
    // sorted, caseSensitive and duplicates settings.
    const QChar d = delimiter, q = quoteChar;
    const bool strict = strictDelimiter;
    delimiter = u',';
    quoteChar = u'"';
    strictDelimiter = false;
    setDelimitedText(t);
    delimiter = d;
    quoteChar = q;
    strictDelimiter = strict;
}

QString StringList::value(const QString& name) const
{
    // A missing name and an empty value both read as an empty string. For "a=b=c" the value of a
    // is "b=c".
    const int i = indexOfName(name);
    return i < 0 ? QString() : items[i].mid(items[i].indexOf(u'=') + 1);
}

void StringList::setValue(const QString& name, const QString& v)
{
    const int i = indexOfName(name);
    // Setting an empty value deletes the first item of that name, or does nothing if there is
    // none.
    if (v.isEmpty()) {
        if (i >= 0)
            items.removeAt(i);
        return;
    }
    if (i >= 0)
        items[i] = name + u'=' + v;
    else
        add(name + u'=' + v);
}

void StringList::sort()
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Stable, so strings that differ only in case keep their relative order when case is ignored.
    std::stable_sort(items.begin(), items.end(), [cs](const QString& a, const QString& b) { return a.compare(b, cs) < 0; });
}

void StringList::registerClass()
{
    using L = StringList;
    rtti::ClassBinding<L>("TStringList", "TObject")
        .factory()
        .property("Count", [](L* l) { return int(l->items.size()); })
        .property("Text", &L::text, &L::setText)
        .property("CommaText", &L::commaText, &L::setCommaText)
        .property("DelimitedText", &L::delimitedText, &L::setDelimitedText)
        .property("Delimiter", [](L* l) { return l->delimiter; }, [](L* l, QChar c) { l->delimiter = c; })
        .property("QuoteChar", [](L* l) { return l->quoteChar; }, [](L* l, QChar c) { l->quoteChar = c; })
        .property("StrictDelimiter", [](L* l) { return l->strictDelimiter; }, [](L* l, bool on) { l->strictDelimiter = on; })
        .property("Sorted", [](L* l) { return l->sorted; },
                  [](L* l, bool s) {
                      l->sorted = s;
                      // Existing items must be ordered at once, since add's binary search presumes
                      // it. Switching the flag off leaves the order as it is.
                      if (s)
                          l->sort();
                  })
        .property("CaseSensitive", [](L* l) { return l->caseSensitive; }, [](L* l, bool s) { l->caseSensitive = s; })
        .property("Duplicates", [](L* l) { return l->duplicates; }, [](L* l, int d) { l->duplicates = d; })
        .indexed("Strings", [](L* l, int i) { l->checkIndex(i); return l->items[i]; },
                 [](L* l, int i, const QString& s) {
                     l->checkIndex(i);
                     l->items[i] = s;
                 })
        .isDefault()
        .indexed("Names", [](L* l, int i) { l->checkIndex(i); return l->items[i].section(u'=', 0, 0); })
        .indexed("Values", &L::value, &L::setValue)
        .method("Add", &L::add)
        .method("Append", [](L* l, const QString& s) { l->add(s); })
        .method("Insert", &L::insert)
        .method("Delete", &L::remove)
        .method("Clear", [](L* l) { l->items.clear(); })
        .method("IndexOf", &L::indexOf)
        .method("IndexOfName", &L::indexOfName)
        .method("Sort", &L::sort)
        .method("Exchange", [](L* l, int a, int b) {
            l->checkIndex(a);
            l->checkIndex(b);
            l->items.swapItemsAt(a, b);
        })
        .method("Move", [](L* l, int from, int to) {
            l->checkIndex(from);
            l->checkIndex(to);
            // The target is the position after removal: moving 0 to 2 in [a, b, c] gives [b, c,
            // a].
            l->items.move(from, to);
        })
        .method("LoadFromFile", [](L* l, const QString& path) {
            QFile f(QString(path).replace(u'\\', u'/'));
            // Failing before setText leaves the current items untouched.
            if (!f.open(QIODevice::ReadOnly))
                throw rtti::Error(QStringLiteral("Cannot open file \"%1\"").arg(path), QStringLiteral("EFOpenError"));
            l->setText(QString::fromUtf8(f.readAll()));
        })
        .method("SaveToFile", [](L* l, const QString& path) {
            QFile f(QString(path).replace(u'\\', u'/'));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw rtti::Error(QStringLiteral("Cannot create file \"%1\"").arg(path), QStringLiteral("EFCreateError"));
            f.write(l->text().toUtf8());
        });
}

} // namespace vmo::script
