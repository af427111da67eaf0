/*
 * Holds an ordered list of strings, each with an attached value, and converts it to and from line
 * text, delimited text and files. Edits follow one path: validate, call changing(), alter m_items,
 * call changed(), so a rejected edit raises before any event. Bulk operations wrap this in
 * beginUpdate and endUpdate, which reduce the events to one OnChange. While the list is sorted,
 * its order must agree with compare(), because find() searches by halves and both addObject and
 * indexOf depend on it. Parsers add items through add(), so sorting and duplicate rules apply to
 * loaded text as well.
 */
#include "platform/vcl/strings.h"

#include "platform/rtti/dispatch.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace vmo::vcl {

Strings::Strings(QObject* parent) : Persistent(parent) { }

// Accepts 0 to count() - 1, so an empty list has no valid index.
void Strings::check(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EStringListError"));
}

// Within an update block OnChanging is not raised at all, not even once for the block.
void Strings::changing()
{
    if (m_updating == 0)
        OnChanging(this);
}

void Strings::changed()
{
    if (m_updating > 0) {
        m_pendingChange = true;
        return;
    }
    // The flag is cleared before the handlers run, so an edit made by a handler is recorded
    // afresh.
    m_pendingChange = false;
    OnChange(this);
    if (onChanged)
        onChanged();
}

// Blocks nest: two beginUpdate calls, an add and two endUpdate calls take the counter 2, 1, 0 and
// notify at the last step only. A block without edits raises nothing, and a surplus call is
// ignored.
void Strings::endUpdate()
{
    if (m_updating > 0 && --m_updating == 0 && m_pendingChange)
        changed();
}

// The one comparison used for sorting, searching and names. It goes by character codes, not by the
// rules of a language.
int Strings::compare(const QString& a, const QString& b) const
{
    return a.compare(b, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString Strings::get(int index) const
{
    check(index);
    return m_items[size_t(index)].s;
}

void Strings::put(int index, const QString& s)
{
    check(index);
    // Replacing a string in place could break the order that find() needs, so a sorted list
    // refuses it. putObject has no such test because objects play no part in the order.
    if (m_sorted)
        throw rtti::Error(QStringLiteral("Operation not allowed on sorted list"), QStringLiteral("EStringListError"));
    changing();
    m_items[size_t(index)].s = s;
    changed();
}

Variant Strings::object(int index) const
{
    check(index);
    return m_items[size_t(index)].obj;
}

void Strings::putObject(int index, const Variant& obj)
{
    check(index);
    changing();
    m_items[size_t(index)].obj = obj;
    changed();
}

int Strings::add(const QString& s) { return addObject(s, Variant()); }

// Returns the index where the string ended up. An unsorted list appends and does not look at the
// duplicates setting.
int Strings::addObject(const QString& s, const Variant& obj)
{
    int index = count();
    if (m_sorted) {
        // find() sets index to the insertion point even when nothing matches. With Ignore the
        // existing index is returned, the new object is dropped and no event fires; with Accept
        // the new string goes in front of its equals.
        if (find(s, index)) {
            if (m_duplicates == Duplicates::Ignore)
                return index;
            if (m_duplicates == Duplicates::Error)
                throw rtti::Error(QStringLiteral("String list does not allow duplicates"), QStringLiteral("EStringListError"));
        }
    }
    changing();
    m_items.insert(m_items.begin() + index, Item { s, obj });
    changed();
    return index;
}

void Strings::insert(int index, const QString& s) { insertObject(index, s, Variant()); }

void Strings::insertObject(int index, const QString& s, const Variant& obj)
{
    if (m_sorted)
        throw rtti::Error(QStringLiteral("Operation not allowed on sorted list"), QStringLiteral("EStringListError"));
    // An index equal to count() is allowed here, unlike in check(), and appends.
    if (index < 0 || index > count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EStringListError"));
    changing();
    m_items.insert(m_items.begin() + index, Item { s, obj });
    changed();
}

void Strings::remove(int index)
{
    check(index);
    changing();
    m_items.erase(m_items.begin() + index);
    changed();
}

void Strings::clear()
{
    // Clearing an empty list raises no events, so setting empty text on an empty list is silent
    // too.
    if (m_items.empty())
        return;
    changing();
    m_items.clear();
    changed();
}

void Strings::exchange(int a, int b)
{
    check(a);
    check(b);
    changing();
    std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    changed();
}

// The target is the index the item has afterwards. With A, B, C, D, move(0, 2) first leaves B, C,
// D and then inserts at 2, giving B, C, A, D.
void Strings::move(int from, int to)
{
    if (from == to)
        return;
    check(from);
    check(to);
    changing();
    // The copy must be taken before the erase, which destroys the original.
    Item it = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, it);
    changed();
}

int Strings::indexOf(const QString& s) const
{
    if (m_sorted) {
        int i = 0;
        return find(s, i) ? i : -1;
    }
    for (int i = 0; i < count(); ++i)
        if (compare(m_items[size_t(i)].s, s) == 0)
            return i;
    return -1;
}

// Stays linear even for sorted lists, because the order is that of whole lines, not of names.
// Lines without a separator are skipped and the first match wins.
int Strings::indexOfName(const QString& name) const
{
    for (int i = 0; i < count(); ++i) {
        const QString& s = m_items[size_t(i)].s;
        const int p = s.indexOf(m_nameValueSep);
        if (p >= 0 && compare(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int Strings::indexOfObject(const Variant& obj) const
{
    for (int i = 0; i < count(); ++i) {
        const Variant& o = m_items[size_t(i)].obj;
        if (o.isObject() && obj.isObject()) {
            const ObjectPtr a = o.toObject(), b = obj.toObject();
            // Two different wrappers count as the same object when they stand for the same
            // QObject. Two nil objects also match.
            if (a == b || (a && b && a->qobject() && a->qobject() == b->qobject()))
                return i;
        } else if (o.identical(obj)) {
            return i;
        }
    }
    return -1;
}

void Strings::addStrings(const Strings* other)
{
    if (!other)
        return;
    beginUpdate();
    for (const Item& it : other->m_items)
        addObject(it.s, it.obj);
    endUpdate();
}

// The last line gets its ending too, so one empty string gives "\r\n" and an empty list gives "".
QString Strings::text() const
{
    QString out;
    for (const Item& it : m_items) {
        out += it.s;
        out += QLatin1String("\r\n");
    }
    return out;
}

void Strings::setText(const QString& text)
{
    beginUpdate();
    clear();
    int start = 0;
    const int n = text.size();
    while (start < n) {
        int end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        add(text.mid(start, end - start));
        // Taking CR and then LF makes the pair one line break. A break at the very end adds no
        // extra line: "a\r\n" is one string, while "a\r\n\r\nb" is three.
        if (end < n && text[end] == u'\r')
            ++end;
        if (end < n && text[end] == u'\n')
            ++end;
        start = end;
    }
    endUpdate();
}

QString Strings::delimitedText() const
{
    QString out;
    for (int i = 0; i < count(); ++i) {
        const QString& s = m_items[size_t(i)].s;
        // A lone empty string is written as a quoted pair, since unquoted it would look the same
        // as an empty list.
        bool quote = s.isEmpty() && count() == 1;
        // Blanks force quotes only in non-strict mode, where the parser would split at them.
        for (QChar c : s)
            if (c == m_quote || c == m_delimiter || (!m_strict && c <= u' ')) {
                quote = true;
                break;
            }
        if (i > 0)
            out += m_delimiter;
        if (quote) {
            QString q = s;
            // Quotes inside the item are doubled, which the parser turns back into one: say "hi"
            // becomes "say ""hi""".
            q.replace(m_quote, QString(2, m_quote));
            out += m_quote + q + m_quote;
        } else {
            out += s;
        }
    }
    return out;
}

// Without strict mode blanks separate items just as the delimiter does, so a b,c gives three
// items; in strict mode only the delimiter separates. Quoted items may contain either.
void Strings::setDelimitedText(const QString& text)
{
    beginUpdate();
    clear();
    int i = 0;
    const int n = text.size();
    auto skipBlanks = [&] {
        if (!m_strict)
            while (i < n && text[i] > u'\0' && text[i] <= u' ')
                ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == m_quote) {
            ++i;
            while (i < n) {
                if (text[i] == m_quote) {
                    // Looks one character ahead: a doubled quote is a literal one and the item
                    // goes on, a single one closes it. Without a closing quote the item runs to
                    // the end of the text.
                    if (i + 1 < n && text[i + 1] == m_quote) {
                        item += m_quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text after a closing quote up to the delimiter belongs to the item.
            while (i < n && text[i] != m_delimiter && (m_strict || text[i] > u' '))
                item += text[i++];
        } else {
            while (i < n && text[i] != m_delimiter && (m_strict || text[i] > u' '))
                item += text[i++];
        }
        add(item);
        skipBlanks();
        if (i < n && text[i] == m_delimiter) {
            ++i;
            skipBlanks();
            // A delimiter at the end stands before one more, empty item: "a," gives "a" and "".
            // Empty items in the middle, as in "a,,b", come from the loop itself.
            if (i >= n)
                add(QString());
        }
    }
    endUpdate();
}

QString Strings::commaText() const
{
    // The formatting code reads its settings from members, so this const method replaces them for
    // the call and restores them afterwards. No event is raised.
    auto* self = const_cast<Strings*>(this);
    const QChar d = m_delimiter, q = m_quote;
    const bool strict = m_strict;
    self->m_delimiter = u',';
    self->m_quote = u'"';
    self->m_strict = false;
    const QString out = delimitedText();
    self->m_delimiter = d;
    self->m_quote = q;
    self->m_strict = strict;
    return out;
}

void Strings::setCommaText(const QString& text)
{
    const QChar d = m_delimiter, q = m_quote;
    const bool strict = m_strict;
    m_delimiter = u',';
    m_quote = u'"';
    m_strict = false;
    setDelimitedText(text);
    m_delimiter = d;
    m_quote = q;
    m_strict = strict;
}

QString Strings::name(int index) const
{
    const QString s = get(index);
    const int p = s.indexOf(m_nameValueSep);
    return p < 0 ? QString() : s.left(p);
}

QString Strings::value(const QString& name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : valueFromIndex(i);
}

// Splits at the first separator only, so "a=b=c" has the name "a" and the value "b=c". A line
// without a separator gives an empty value.
QString Strings::valueFromIndex(int index) const
{
    const QString s = get(index);
    const int p = s.indexOf(m_nameValueSep);
    return p < 0 ? QString() : s.mid(p + 1);
}

// An absent name and an empty value read the same through value(), which fits the removal here.
void Strings::setValue(const QString& name, const QString& value)
{
    const int i = indexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            remove(i);
        return;
    }
    const QString line = name + m_nameValueSep + value;
    if (i < 0) {
        // A sorted list refuses put(), so the line is removed and added again at its proper place,
        // losing its object. In an unsorted list put() keeps both the index and the object.
        add(line);
    } else if (m_sorted) {
        remove(i);
        add(line);
    } else {
        put(i, line);
    }
}

void Strings::setSorted(bool on)
{
    if (m_sorted == on)
        return;
    // Switching on sorts what is already there but does not remove duplicates; switching off keeps
    // the current order.
    m_sorted = on;
    if (on)
        sort();
}

void Strings::setCaseSensitive(bool on)
{
    if (m_caseSensitive == on)
        return;
    m_caseSensitive = on;
    // Case decides the order, so the items must be sorted again before the next find().
    if (m_sorted)
        sort();
}

void Strings::sort()
{
    changing();
    // The stable sort keeps equal strings in their earlier order, with their objects.
    std::stable_sort(m_items.begin(), m_items.end(), [this](const Item& a, const Item& b) { return compare(a.s, b.s) < 0; });
    changed();
}

// Precondition: the items are in compare() order. In apple, fig, pear, looking for "banana" tests
// fig, then apple, and ends with index 1 and false.
bool Strings::find(const QString& s, int& index) const
{
    int lo = 0, hi = count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(m_items[size_t(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates accepted the search goes on to the left and ends at the first of
                // the equal strings. Otherwise raising lo to mid ends the loop at this match.
                if (m_duplicates != Duplicates::Accept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void Strings::loadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw rtti::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()), QStringLiteral("EFOpenError"));
    QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        // The decoder is stateless, so a sequence cut off at the end of the file counts as an
        // error. The assignment does the decoding, so hasError() has meaning only after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder cp("windows-1251");
            // If this Qt build lacks the code page, Latin-1 is used, which accepts every byte.
            text = cp.isValid() ? cp.decode(bytes) : QString::fromLatin1(bytes);
        }
    }
    setText(text);
}

void Strings::saveToFile(const QString& fileName) const
{
    QFile f(fileName);
    // Written without a byte-order mark, so loadFromFile recognises it by decoding.
    const QByteArray bytes = text().toUtf8();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw rtti::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()), QStringLiteral("EFCreateError"));
}

void Strings::assign(const Persistent* source)
{
    const auto* src = qobject_cast<const Strings*>(source);
    if (!src) {
        Persistent::assign(source);
        return;
    }
    // Without this test, clear() would empty the source before it is copied.
    if (src == this)
        return;
    beginUpdate();
    clear();
    // Only strings and objects are taken over; this list keeps its own sorting, duplicate and
    // delimiter settings.
    for (const Item& it : src->m_items)
        addObject(it.s, it.obj);
    endUpdate();
}

QStringList Strings::toStringList() const
{
    QStringList out;
    out.reserve(count());
    for (const Item& it : m_items)
        out << it.s;
    return out;
}

// Items are added without objects, so objects held before are dropped.
void Strings::setStringList(const QStringList& list)
{
    beginUpdate();
    clear();
    for (const QString& s : list)
        add(s);
    endUpdate();
}

} // namespace vmo::vcl
