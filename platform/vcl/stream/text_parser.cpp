/*
 * Turns component text into a tree of Node values in one forward pass, without creating a
 * component. parse and parseFragment first let detectStream judge the header, then decode the
 * bytes and run a recursive-descent Parser over the text. The parser shares one cursor, one line
 * counter and one component count among its methods. Objects and collection items are both read as
 * runs of properties, and a value is stored by its written form, since its meaning depends on a
 * property type the parser does not know. The first syntax error throws StreamError and ends the
 * parse.
 */
#include "platform/vcl/stream/text_parser.h"

#include "platform/vcl/stream/component_text.h"

namespace vmo::vcl::text {

namespace {

// Bounds the recursion of readObject and value. The outermost object has depth 0 and the test is
// "greater than", so 65 nested levels are accepted and the 66th fails.
constexpr int MaxDepth = 64;

class Parser {
public:
    explicit Parser(const QString& text) : m_t(text) { }

    Node root()
    {
        skipHeader();
        Node n;
        if (!objectStart(n))
            fail(QStringLiteral("'object' expected"));
        readObject(n, 0);
        return n;
    }

    // Reads objects until the text ends, so a header with nothing after it gives an empty list.
    // Unlike in root(), the top-level objects count toward MaxComponents here, and
    // MaxChildComponents applies to them as if they shared one parent.
    std::vector<Node> fragment()
    {
        skipHeader();
        std::vector<Node> out;
        while (!atEnd()) {
            Node n;
            if (!objectStart(n))
                fail(QStringLiteral("'object' expected"));
            if (out.size() >= size_t(MaxChildComponents))
                fail(QStringLiteral("More than %1 components under one parent").arg(MaxChildComponents));
            if (++m_components > MaxComponents)
                fail(QStringLiteral("More than %1 components in one stream").arg(MaxComponents));
            readObject(n, 0);
            out.push_back(std::move(n));
        }
        return out;
    }

private:
    // The message goes in last, so a percent sign in it is not taken for a placeholder.
    [[noreturn]] void fail(const QString& message) const { throw StreamError(QStringLiteral("Line %1: %2").arg(m_line).arg(message), m_line); }

    void skipHeader()
    {
        // detectStream has checked the header; skip its line.
        while (m_p < m_t.size() && m_t[m_p] != u'\n')
            ++m_p;
    }

    // The one place where m_line grows. Code that moves the cursor over a newline in another way
    // would make later error lines too low; string() keeps to this by refusing a newline inside
    // quotes.
    void skipSpace()
    {
        while (m_p < m_t.size()) {
            const QChar c = m_t[m_p];
            if (c == u'\n') {
                ++m_line;
                ++m_p;
            } else if (c.isSpace()) {
                ++m_p;
            } else if (c == u'/' && m_p + 1 < m_t.size() && m_t[m_p + 1] == u'/') {
                while (m_p < m_t.size() && m_t[m_p] != u'\n')
                    ++m_p;
            } else {
                break;
            }
        }
    }

    bool atEnd()
    {
        skipSpace();
        return m_p >= m_t.size();
    }

    // Moves over blanks and comments but leaves the character itself unread. At the end of the
    // text it gives a null QChar, which matches none of the punctuation the callers ask for.
    QChar peek()
    {
        skipSpace();
        return m_p < m_t.size() ? m_t[m_p] : QChar();
    }

    bool accept(QChar c)
    {
        if (peek() == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    void expect(QChar c)
    {
        if (!accept(c))
            fail(QStringLiteral("'%1' expected").arg(c));
    }

    static bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    bool peekIdent()
    {
        const QChar c = peek();
        return !c.isNull() && identStart(c);
    }

    QString ident()
    {
        if (!peekIdent())
            fail(QStringLiteral("Identifier expected"));
        const int start = m_p;
        while (m_p < m_t.size() && identPart(m_t[m_p]))
            ++m_p;
        return m_t.mid(start, m_p - start);
    }

    // An identifier that is a keyword (not followed by '=' or '.').
    bool peekKeyword(const char* word)
    {
        // Leaves the word unread; blanks before it are consumed. The whole identifier is compared,
        // so "ending" is not mistaken for "end".
        if (!peekIdent())
            return false;
        int e = m_p;
        while (e < m_t.size() && identPart(m_t[e]))
            ++e;
        if (QStringView(m_t).mid(m_p, e - m_p).compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
            return false;
        // The look past the word stays on its line. "end = 5" is therefore a property named end,
        // while "end" before a line break is the keyword, whatever the next line begins with.
        int q = e;
        while (q < m_t.size() && m_t[q] != u'\n' && m_t[q].isSpace())
            ++q;
        return q >= m_t.size() || (m_t[q] != u'=' && m_t[q] != u'.');
    }

    // On success the keyword is consumed and the cursor stands before the name. On failure n is
    // untouched and the word is still unread, so readObject can go on and take it as a property
    // name.
    bool objectStart(Node& n)
    {
        if (peekKeyword("object"))
            n.kind = Node::Object;
        else if (peekKeyword("inherited"))
            n.kind = Node::Inherited;
        else if (peekKeyword("inline"))
            n.kind = Node::Inline;
        else
            return false;
        ident();
        n.line = m_line;
        return true;
    }

    // Reads everything from the name up to and including the matching "end". Properties and
    // children may come in any order in the text; they land in two separate lists, so their order
    // relative to each other is lost.
    void readObject(Node& n, int depth)
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("Objects nested too deeply"));
        // The colon decides what the first identifier was: "Button1: TButton" gives a name and a
        // class, while "TButton" alone gives a class and an empty name.
        const QString first = ident();
        if (accept(u':')) {
            n.name = first;
            n.className = ident();
        } else {
            n.className = first;
        }
        if (accept(u'[')) { // a position index of the class library's text: ignored
            number();
            expect(u']');
        }
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("'end' expected"));
            if (peekKeyword("end")) {
                ident();
                return;
            }
            Node child;
            if (objectStart(child)) {
                // Qt paints the siblings of a widget recursively, one level per sibling: a
                // parent with tens of thousands of them overflows the stack when shown.
                if (n.children.size() >= size_t(MaxChildComponents))
                    fail(QStringLiteral("More than %1 components under one parent").arg(MaxChildComponents));
                // Counted before the child's content is read and never reduced, so the limit holds
                // for the whole tree and not for one branch.
                if (++m_components > MaxComponents)
                    fail(QStringLiteral("More than %1 components in one stream").arg(MaxComponents));
                readObject(child, depth + 1);
                n.children.push_back(std::move(child));
                continue;
            }
            n.properties.push_back(property(depth));
            accept(u';');
        }
    }

    // Callers have just called atEnd(), so the cursor is on the name and m_line is its line.
    // Blanks around dots are dropped: "Font . Style" gives the path "Font.Style".
    Property property(int depth)
    {
        Property p;
        p.line = m_line;
        p.path = ident();
        while (accept(u'.'))
            p.path += u'.' + ident();
        expect(u'=');
        p.value = value(depth);
        return p;
    }

    // Takes a sign, then either "$" with hex digits or a decimal number. A dot or an exponent
    // makes it a Float, otherwise it is an Integer.
    Value number()
    {
        Value v;
        v.line = m_line;
        skipSpace();
        const int start = m_p;
        if (m_p < m_t.size() && (m_t[m_p] == u'-' || m_t[m_p] == u'+'))
            ++m_p;
        if (m_p < m_t.size() && m_t[m_p] == u'$') {
            ++m_p;
            const int hs = m_p;
            while (m_p < m_t.size() && isHex(m_t[m_p]))
                ++m_p;
            bool ok = false;
            // Read as unsigned so that all 64 bits can be written: $FFFFFFFFFFFFFFFF becomes -1. A
            // "$" with no digits behind it fails the conversion. "-$10" gives -16.
            const qulonglong u = m_t.mid(hs, m_p - hs).toULongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            v.kind = Value::Integer;
            v.i = int64_t(u);
            if (m_t[start] == u'-')
                v.i = -v.i;
            return v;
        }
        bool isFloat = false;
        // Collects characters loosely and leaves the checking to the conversion below. "1.2.3" is
        // taken whole and then refused, so the error can quote all of it.
        while (m_p < m_t.size()) {
            const QChar c = m_t[m_p];
            if (c.isDigit()) {
                ++m_p;
            } else if (c == u'.' || c == u'e' || c == u'E') {
                isFloat = true;
                ++m_p;
                if ((c == u'e' || c == u'E') && m_p < m_t.size() && (m_t[m_p] == u'-' || m_t[m_p] == u'+'))
                    ++m_p;
            } else {
                break;
            }
        }
        const QString s = m_t.mid(start, m_p - start);
        bool ok = false;
        if (isFloat) {
            v.kind = Value::Float;
            v.d = s.toDouble(&ok);
        } else {
            v.kind = Value::Integer;
            v.i = s.toLongLong(&ok);
        }
        if (!ok)
            fail(QStringLiteral("Invalid number '%1'").arg(s));
        return v;
    }

    static bool isHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

    // 'abc'#13#10'def' + 'ghi'
    QString string()
    {
        // Quoted parts and # codes that touch are one string; a gap ends it unless "+" follows. In
        // a list, 'a' 'b' is therefore two strings and 'a' + 'b' is one.
        QString out;
        for (;;) {
            skipSpace();
            bool any = false;
            while (m_p < m_t.size() && (m_t[m_p] == u'\'' || m_t[m_p] == u'#')) {
                any = true;
                if (m_t[m_p] == u'#') {
                    ++m_p;
                    const int s = m_p;
                    bool hex = false;
                    if (m_p < m_t.size() && m_t[m_p] == u'$') {
                        hex = true;
                        ++m_p;
                    }
                    const int ds = m_p;
                    while (m_p < m_t.size() && (hex ? isHex(m_t[m_p]) : m_t[m_p].isDigit()))
                        ++m_p;
                    bool ok = false;
                    const uint code = m_t.mid(ds, m_p - ds).toUInt(&ok, hex ? 16 : 10);
                    // Surrogate codes are refused because they are not characters on their own. A
                    // code above $FFFF is written as one number, and fromUcs4 turns it into the
                    // pair of QChars it needs.
                    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        fail(QStringLiteral("Invalid character code"));
                    Q_UNUSED(s);
                    const char32_t cp = code;
                    out += QString::fromUcs4(&cp, 1);
                } else {
                    ++m_p;
                    for (;;) {
                        if (m_p >= m_t.size() || m_t[m_p] == u'\n')
                            fail(QStringLiteral("Unterminated string"));
                        if (m_t[m_p] == u'\'') {
                            // Two quotes in a row stand for one quote in the text: 'it''s' gives
                            // it's.
                            if (m_p + 1 < m_t.size() && m_t[m_p + 1] == u'\'') {
                                out += u'\'';
                                m_p += 2;
                                continue;
                            }
                            ++m_p;
                            break;
                        }
                        out += m_t[m_p++];
                    }
                }
            }
            if (!any)
                fail(QStringLiteral("String expected"));
            // The plus may stand on another line than the parts it joins, which is how a long
            // string spans several lines.
            if (!accept(u'+'))
                return out;
        }
    }

    // The first character alone selects the form, so a new kind of value needs a first character
    // not used by another branch. The depth is that of the enclosing object or item.
    Value value(int depth)
    {
        const QChar c = peek();
        Value v;
        v.line = m_line;
        if (c == u'\'' || c == u'#') {
            v.kind = Value::String;
            v.s = string();
        } else if (c.isDigit() || c == u'-' || c == u'+' || c == u'$') {
            v = number();
        } else if (c == u'[') {
            ++m_p;
            v.kind = Value::Set;
            if (!accept(u']')) {
                // A comma must be followed by another element: "[a, ]" fails. Elements are kept as
                // text, with numbers among them written back in decimal.
                do {
                    if (peek().isDigit())
                        v.list << QString::number(number().i);
                    else
                        v.list << ident();
                } while (accept(u','));
                expect(u']');
            }
        } else if (c == u'(') {
            ++m_p;
            v.kind = Value::List;
            while (!accept(u')')) {
                if (atEnd())
                    fail(QStringLiteral("')' expected"));
                v.list << string();
                // The comma is optional, so strings may simply stand one per line.
                accept(u',');
            }
        } else if (c == u'<') {
            ++m_p;
            v.kind = Value::Collection;
            // Collections share the depth count with objects, because item properties are read at
            // depth + 1. A collection in an object at depth 64 is accepted, but another one inside
            // its items is not.
            if (depth > MaxDepth)
                fail(QStringLiteral("Collections nested too deeply"));
            while (!accept(u'>')) {
                if (!peekKeyword("item"))
                    fail(QStringLiteral("'item' expected"));
                ident();
                std::vector<Property> item;
                for (;;) {
                    if (atEnd())
                        fail(QStringLiteral("'end' expected"));
                    // This "end" closes the item; the collection itself is closed by ">".
                    if (peekKeyword("end")) {
                        ident();
                        break;
                    }
                    item.push_back(property(depth + 1));
                    accept(u';');
                }
                v.items.push_back(std::move(item));
            }
        } else if (c == u'{') {
            ++m_p;
            v.kind = Value::Binary;
            QByteArray hex;
            for (;;) {
                skipSpace();
                if (m_p >= m_t.size())
                    fail(QStringLiteral("'}' expected"));
                const QChar h = m_t[m_p];
                if (h == u'}') {
                    ++m_p;
                    break;
                }
                if (!isHex(h))
                    fail(QStringLiteral("Invalid binary value"));
                hex += char(h.unicode());
                ++m_p;
            }
            // Two digits make one byte, so "0A1" is refused. The checks are done here because
            // QByteArray::fromHex skips bad characters without reporting them.
            if (hex.size() % 2)
                fail(QStringLiteral("Invalid binary value"));
            v.bytes = QByteArray::fromHex(hex);
        } else if (!c.isNull() && identStart(c)) {
            // Covers True, nil, enum names and dotted references such as Form1.Edit1 alike.
            v.kind = Value::Ident;
            v.s = ident();
            while (accept(u'.'))
                v.s += u'.' + ident();
        } else {
            fail(QStringLiteral("Invalid property value"));
        }
        return v;
    }

    // A reference, not a copy: the string must outlive the parser. parse and parseFragment hold it
    // in a local declared before the parser.
    const QString& m_t;
    int m_p = 0;
    int m_line = 1;
    int m_components = 0; // below the top-level object(s)
};

} // namespace

Node parse(QByteArrayView bytes)
{
    const StreamKind kind = detectStream(bytes);
    if (kind == StreamKind::Empty)
        throw StreamError(QStringLiteral("The stream is empty"), 0, kind);
    if (kind == StreamKind::Foreign)
        throw StreamError(QStringLiteral("The stream is not a component text"), 0, kind);
    if (kind == StreamKind::Newer)
        throw StreamError(QStringLiteral("The stream was written by a newer version"), 1, kind);
    const QString text = QString::fromUtf8(bytes);
    Parser p(text);
    return p.root();
}

std::vector<Node> parseFragment(QByteArrayView bytes)
{
    const StreamKind kind = detectStream(bytes);
    // No bytes simply means no objects here, whereas parse raises an error for them.
    if (kind == StreamKind::Empty)
        return {};
    if (kind == StreamKind::Foreign)
        throw StreamError(QStringLiteral("The text is not a component text"), 0, kind);
    if (kind == StreamKind::Newer)
        throw StreamError(QStringLiteral("The text was written by a newer version"), 1, kind);
    const QString text = QString::fromUtf8(bytes);
    Parser p(text);
    return p.fragment();
}

} // namespace vmo::vcl::text
