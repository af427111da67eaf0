// JSON.parse and JSON.stringify.
#include "platform/script/jscript/library.h"
#include "platform/script/jscript/runtime.h"

#include <cmath>

namespace vmo::script::js {

namespace {

// Both directions share this bound on native recursion. The parser counts the outermost value as
// depth 0 and throws a SyntaxError at 513; the stringifier throws a RangeError when an object is
// met with more than 512 others open above it.
constexpr int MaxJsonDepth = 512;

// A recursive-descent parser around one index, i. Each reader starts with i on the first character
// of its construct and leaves it just past the last one. Errors leave by exception, so no caller
// checks a result.
class JsonParser {
public:
    explicit JsonParser(const QString& t) : s(t) { }

    Variant parse()
    {
        // The text must hold exactly one value. value() skips the blanks before it, so the ones
        // after it are skipped here: in "1 2" the index stops at 2 and the second number is an
        // unexpected token.
        Variant v = value(0);
        space();
        if (i < s.size())
            fail();
        return v;
    }

private:
    // The message is built from i, so callers must leave i on the offending character first. At or
    // past the end it reports the end of input instead.
    [[noreturn]] void fail()
    {
        if (i >= s.size())
            throwError(QStringLiteral("SyntaxError"), QStringLiteral("Unexpected end of JSON input"));
        throwError(QStringLiteral("SyntaxError"), QStringLiteral("Unexpected token %1 in JSON at position %2").arg(s.at(i)).arg(i));
    }

    void space()
    {
        // Only the four blanks of the JSON grammar count; QChar::isSpace would also let through a
        // no-break space.
        while (i < s.size() && (s.at(i) == u' ' || s.at(i) == u'\t' || s.at(i) == u'\n' || s.at(i) == u'\r'))
            ++i;
    }

    bool literal(const char* word)
    {
        // Moves i only on a match, so value() can try one word after another. What follows the
        // word is not checked here: in "truex" the x is left for the caller, which rejects it.
        const QLatin1String w(word);
        if (QStringView(s).mid(i, w.size()) == w) {
            i += w.size();
            return true;
        }
        return false;
    }

    Variant value(int depth)
    {
        // Tested before the descent goes further, so hostile or accidental nesting ends in a
        // script error and not in an exhausted native stack.
        if (depth > MaxJsonDepth)
            throwError(QStringLiteral("SyntaxError"), QStringLiteral("JSON nested too deeply"));
        space();
        if (i >= s.size())
            fail();
        const QChar c = s.at(i);
        if (c == u'{') {
            ++i;
            JsObjectPtr o = newObject();
            space();
            // The empty object is settled before the loop, because the loop demands a quoted key
            // on each round. That is also what makes a comma before the closing brace an error.
            if (i < s.size() && s.at(i) == u'}') {
                ++i;
                return Variant(ObjectPtr(o));
            }
            for (;;) {
                space();
                if (i >= s.size() || s.at(i) != u'"')
                    fail();
                const QString key = string();
                space();
                if (i >= s.size() || s.at(i) != u':')
                    fail();
                ++i;
                // The member's value is parsed by recursion and stored at once, in text order; a
                // repeated key leads to a second write under the same name.
                setMember(Variant(ObjectPtr(o)), key, value(depth + 1));
                space();
                if (i < s.size() && s.at(i) == u',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s.at(i) == u'}') {
                    ++i;
                    return Variant(ObjectPtr(o));
                }
                fail();
            }
        }
        if (c == u'[') {
            ++i;
            std::vector<Variant> items;
            space();
            // As with objects, only this early test accepts an empty list. In "[1,]" the comma
            // leads back to value(), which finds no value at the bracket and fails.
            if (i < s.size() && s.at(i) == u']') {
                ++i;
                return Variant(ObjectPtr(newArray()));
            }
            for (;;) {
                items.push_back(value(depth + 1));
                space();
                if (i < s.size() && s.at(i) == u',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s.at(i) == u']') {
                    ++i;
                    return Variant(ObjectPtr(newArray(std::move(items))));
                }
                fail();
            }
        }
        if (c == u'"')
            return Variant(string());
        if (literal("true"))
            return Variant(true);
        if (literal("false"))
            return Variant(false);
        if (literal("null"))
            return Variant::null();
        if (c == u'-' || c.isDigit())
            return number();
        fail();
    }

    Variant number()
    {
        // Checks the JSON number grammar by hand and leaves the conversion of the slice to
        // stringToNumber. A leading zero ends the integer part, so "012" yields 0 and the caller
        // then fails on the 1 at position 1.
        const qsizetype start = i;
        if (s.at(i) == u'-')
            ++i;
        if (i < s.size() && s.at(i) == u'0')
            ++i;
        else if (i < s.size() && s.at(i).isDigit())
            while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128)
                ++i;
        else
            fail();
        if (i < s.size() && s.at(i) == u'.') {
            ++i;
            // A point needs a digit after it, and so does an exponent below: "1." and "1e+" are
            // both errors.
            if (i >= s.size() || !s.at(i).isDigit())
                fail();
            while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128)
                ++i;
        }
        if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
            ++i;
            if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
                ++i;
            if (i >= s.size() || !s.at(i).isDigit())
                fail();
            while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128)
                ++i;
        }
        return numberValue(stringToNumber(s.mid(start, i - start)));
    }

    QString string()
    {
        // Serves keys and text values alike. i is on the opening quote at entry and past the
        // closing one on return, and the result has its escapes resolved.
        ++i; // "
        QString out;
        while (i < s.size()) {
            const QChar c = s.at(i++);
            if (c == u'"')
                return out;
            if (c.unicode() < 0x20) {
                // The character was already consumed, so i steps back for fail() to name it and
                // its position.
                --i;
                fail();
            }
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (i >= s.size())
                fail();
            const QChar e = s.at(i++);
            switch (e.unicode()) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                bool ok = false;
                const QString hex = s.mid(i, 4);
                const uint code = hex.toUInt(&ok, 16);
                if (!ok || hex.size() != 4 || hex.contains(u'+') || hex.contains(u'-'))
                    fail();
                out += QChar(char16_t(code));
                i += 4;
                break;
            }
            default: --i; fail();
            }
        }
        fail();
    }

    // A reference, not a copy: the caller's text must outlive the parser. parseJson() builds and
    // uses the parser within one expression.
    const QString& s;
    qsizetype i = 0;
};

QString quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// Set the public fields first, then call write() once for the root value; it recurses through the
// members. Both users build one per conversion and drop it, so nothing is reset after an
// exception.
class Stringifier {
public:
    Variant replacer;
    QStringList allowed;
    // Kept apart from the list because an empty list means that no key is allowed, while no list
    // means that all are.
    bool hasAllowed = false;
    QString gap;

    // False: the value has no JSON text (undefined, functions).
    bool write(const Variant& holder, const QString& key, Variant v, const QString& indent, QString& out)
    {
        // The order counts: toJSON runs first, and the replacer then sees its result. A Number,
        // String or Boolean object without toJSON is reduced to its primitive before the replacer
        // gets it.
        if (JsObject* o = jsObjectOf(v)) {
            const Variant toJSON = getMember(v, QStringLiteral("toJSON"));
            if (isCallable(toJSON)) {
                const Variant k(key);
                v = callValue(toJSON, v, &k, 1);
            } else if (o->cls() == JsClass::Number || o->cls() == JsClass::String || o->cls() == JsClass::Boolean) {
                v = o->primitive();
            }
        }
        if (isCallable(replacer)) {
            Variant args[2] = { Variant(key), v };
            v = callValue(replacer, holder, args, 2);
        }
        // Unwraps once more, since toJSON or the replacer may itself have returned such an object.
        if (JsObject* o = jsObjectOf(v); o && (o->cls() == JsClass::Number || o->cls() == JsClass::String || o->cls() == JsClass::Boolean))
            v = o->primitive();
        switch (v.kind()) {
        case Variant::Kind::Null: out += QStringLiteral("null"); return true;
        case Variant::Kind::Boolean: out += v.rawBool() ? QStringLiteral("true") : QStringLiteral("false"); return true;
        case Variant::Kind::String: out += quote(v.rawString()); return true;
        case Variant::Kind::Empty: return false;
        case Variant::Kind::Object: break;
        default: {
            // The kinds left over are numeric. JSON has no text for NaN or the infinities, so they
            // become null.
            const double d = toNumber(v);
            out += std::isfinite(d) ? numberToString(d) : QStringLiteral("null");
            return true;
        }
        }
        JsObject* o = jsObjectOf(v);
        if (!o) {
            out += quote(toString(v)); // native objects: their text
            return true;
        }
        if (o->cls() == JsClass::Function)
            return false;
        // The stack holds just the objects being written above this one. An object used twice side
        // by side is written twice; one that contains itself throws.
        if (std::find(stack.begin(), stack.end(), o) != stack.end())
            throwError(QStringLiteral("TypeError"), QStringLiteral("Converting circular structure to JSON"));
        if (stack.size() > size_t(MaxJsonDepth))
            throwError(QStringLiteral("RangeError"), QStringLiteral("Maximum call stack size exceeded"));
        stack.push_back(o);
        const QString inner = indent + gap;
        QStringList parts;
        if (o->isArray()) {
            // A copy, because toJSON and the replacer run script that may change the array during
            // the loop.
            const std::vector<Variant> el = o->elements();
            for (size_t i = 0; i < el.size(); ++i) {
                QString item;
                // An item without text becomes null so that later ones keep their index:
                // [undefined, 1] gives [null,1]. An object below drops such a member, key
                // included.
                if (!write(v, QString::number(i), el[i], inner, item))
                    item = QStringLiteral("null");
                parts << item;
            }
        } else {
            const QStringList keys = hasAllowed ? allowed : o->ownKeys();
            for (const QString& k : keys) {
                if (hasAllowed && !o->hasOwn(k))
                    continue;
                QString item;
                if (write(v, k, getMember(v, k), inner, item))
                    parts << quote(k) + (gap.isEmpty() ? QStringLiteral(":") : QStringLiteral(": ")) + item;
            }
        }
        stack.pop_back();
        const QChar open = o->isArray() ? u'[' : u'{', close = o->isArray() ? u']' : u'}';
        // An empty container stays on one line even with a gap. Otherwise each item gets its own
        // line at the inner indent, and the closing bracket returns to the outer one.
        if (parts.isEmpty())
            out += QString(open) + close;
        else if (gap.isEmpty())
            out += open + parts.join(u',') + close;
        else
            out += open + u'\n' + inner + parts.join(QStringLiteral(",\n") + inner) + u'\n' + indent + close;
        return true;
    }

private:
    std::vector<const JsObject*> stack;
};

Variant jsonStringify(NativeCall& c)
{
    Stringifier st;
    if (isCallable(c.arg(1))) {
        st.replacer = c.arg(1);
    } else if (JsObject* list = jsObjectOf(c.arg(1)); list && list->isArray()) {
        st.hasAllowed = true;
        // Only strings and numbers in the list name keys; a number is turned into its text, so 1
        // allows the key "1".
        for (const Variant& k : list->elements())
            if (k.isString() || typeOf(k) == QLatin1String("number"))
                st.allowed << toString(k);
    }
    Variant space = c.arg(2);
    if (JsObject* o = jsObjectOf(space); o && (o->cls() == JsClass::Number || o->cls() == JsClass::String))
        space = o->primitive();
    // The gap is at most ten characters: longer text is cut, and a number is clamped to 0..10
    // before the cast to int, so 25 gives ten spaces.
    if (space.isString())
        st.gap = space.rawString().left(10);
    else if (typeOf(space) == QLatin1String("number"))
        st.gap = QString(int(std::min(10.0, std::max(0.0, toInteger(space)))), u' ');
    // The root gets a holder too, under an empty key, so the replacer has an object as its this on
    // the first call.
    JsObjectPtr wrapper = newObject();
    wrapper->put(QString(), c.arg(0));
    QString out;
    if (!st.write(Variant(ObjectPtr(wrapper)), QString(), c.arg(0), QString(), out))
        return Variant();
    return Variant(out);
}

Variant revive(const Variant& reviver, const Variant& holder, const QString& key)
{
    // Works from the leaves up: members are revived and stored before their parent is passed on.
    // For {"a":[1,2]} the calls come with the keys "0", "1", "a" and the empty key. An undefined
    // answer deletes the member.
    const Variant v = getMember(holder, key);
    if (JsObject* o = jsObjectOf(v)) {
        for (const QString& k : o->ownKeys()) {
            const Variant nv = revive(reviver, v, k);
            if (nv.isEmpty())
                deleteMember(v, Variant(k));
            else
                setMember(v, k, nv);
        }
    }
    Variant args[2] = { Variant(key), v };
    return callValue(reviver, holder, args, 2);
}

Variant jsonParse(NativeCall& c)
{
    Variant v = parseJson(toString(c.arg(0)));
    if (isCallable(c.arg(1))) {
        // The parsed value hangs under an empty key of a fresh object, so the reviver can also
        // replace the top value.
        JsObjectPtr root = newObject();
        root->put(QString(), v);
        return revive(c.arg(1), Variant(ObjectPtr(root)), QString());
    }
    return v;
}

} // namespace

Variant parseJson(const QString& text) { return JsonParser(text).parse(); }

QString toJson(const Variant& v)
{
    Stringifier st;
    QString out;
    // The result is not looked at: a value without JSON text, such as undefined, gives an empty
    // string.
    st.write(Variant(), QString(), v, QString(), out);
    return out;
}

void addJsonLibrary(Realm& r)
{
    JsObjectPtr json = newObject();
    defineMethod(json, "parse", jsonParse, 2);
    defineMethod(json, "stringify", jsonStringify, 3);
    r.setGlobal("JSON", Variant(ObjectPtr(json)));
}

} // namespace vmo::script::js
