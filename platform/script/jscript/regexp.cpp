/*
 * Turns a pattern of the language into a PCRE2 expression and searches with it. Both checkRegExp()
 * and newRegExp() go through compile(), which checks the flags, has translate() rewrite the
 * syntax, wraps the result with limits and a marker group, and keeps it in a cache of the thread.
 * A RegExp object shares ownership of that compiled form and holds its flags as text in its
 * primitive value. regexpSearch() depends on the wrapping: the marker group tells a real match
 * from a search that merely reached the end of the text, and no match at all means that a limit
 * was hit.
 */
#include "platform/script/jscript/regexp.h"

#include "platform/script/jscript/runtime.h"

#include <QRegularExpression>

namespace vmo::script::js {

namespace {

// Built by compile() and not changed afterwards; the cache and the RegExp objects share it, so it
// outlives a clearing of the cache.
struct Compiled {
    QRegularExpression re;
    int groups = 0; // the pattern's own groups (the marker group follows them)
};

// The pattern in PCRE2 terms; empty error when it translates.
QString translate(const QString& p, bool multiline, QString* error)
{
    // One pass from left to right. Escapes are dealt with first, so the tests for brackets, "$"
    // and groups below see only unescaped characters.
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == u'\\') {
            if (i + 1 >= p.size()) {
                *error = QStringLiteral("\\ at end of pattern");
                return QString();
            }
            const QChar n = p.at(i + 1);
            if (n == u'u') {
                bool ok = false;
                const uint code = p.mid(i + 2, 4).toUInt(&ok, 16);
                if (ok && p.mid(i + 2, 4).size() == 4) {
                    out += QStringLiteral("\\x{%1}").arg(code, 0, 16);
                    i += 5;
                    continue;
                }
            }
            // \0 is the NUL character only when no digit follows; \01 goes on to the general case.
            if (n == u'0' && (i + 2 >= p.size() || !p.at(i + 2).isDigit())) {
                out += QStringLiteral("\\x{0}");
                ++i;
                continue;
            }
            // An unclosed \Q would quote the rest of the expression, including the end of the
            // wrapper that compile() puts around it.
            if (n == u'Q' || n == u'E' || n == u'K' || n == u'R' || n == u'X' || n == u'C') {
                // PCRE's own escapes mean the letter itself in the language.
                out += n;
                ++i;
                continue;
            }
            // The pair is copied whole, so the second character is not examined: \[ opens no class
            // and \$ is not rewritten.
            out += c;
            out += n;
            ++i;
            continue;
        }
        // Within a class "$", "(" and "[" stand for themselves, so the rewriting further down must
        // not see them.
        if (inClass) {
            if (c == u']')
                inClass = false;
            if (c == u'[' && i + 1 < p.size() && p.at(i + 1) == u':')
                out += u'\\'; // no POSIX classes: "[:" is literal
            out += c;
            continue;
        }
        if (c == u'[') {
            // [^] matches any character, line ends included. PCRE2 would take the "]" as the first
            // member of the class and read on.
            if (p.mid(i, 3) == QLatin1String("[^]")) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
                continue;
            }
            // An empty class matches nothing, which (?!) expresses: a lookahead that fails
            // everywhere.
            if (p.mid(i, 2) == QLatin1String("[]")) {
                out += QStringLiteral("(?!)");
                i += 1;
                continue;
            }
            inClass = true;
            out += c;
            if (i + 1 < p.size() && p.at(i + 1) == u'^') {
                out += u'^';
                ++i;
            }
            if (i + 1 < p.size() && p.at(i + 1) == u']') { // "]" first in a class is literal in PCRE only
                *error = QStringLiteral("Unterminated character class");
                return QString();
            }
            continue;
        }
        // PCRE2's own "$" also matches before a final newline. \z does not, so /a$/ finds nothing
        // in "a\n"; with the m flag the lookahead accepts the four line ends of the language as
        // well as the end of the text.
        if (c == u'$') {
            out += multiline ? QStringLiteral("(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)") : QStringLiteral("\\z");
            continue;
        }
        // PCRE2 reads "(*" as the start of a verb, like the limits compile() sets. In the language
        // it is a quantifier with nothing before it.
        if (c == u'(' && i + 1 < p.size() && p.at(i + 1) == u'*') {
            *error = QStringLiteral("Nothing to repeat");
            return QString();
        }
        // Only (?:, (?=, (?! and (?< go through; PCRE2's other groups, such as the inline option
        // (?i), are refused.
        if (c == u'(' && i + 2 < p.size() && p.at(i + 1) == u'?' && !(p.at(i + 2) == u':' || p.at(i + 2) == u'=' || p.at(i + 2) == u'!' || p.at(i + 2) == u'<')) {
            *error = QStringLiteral("Invalid group");
            return QString();
        }
        out += c;
    }
    if (inClass) {
        *error = QStringLiteral("Unterminated character class");
        return QString();
    }
    return out;
}

// Null with *error set on failure, so `error` must point to a string. Failures are not cached: the
// same bad pattern is examined again each time.
std::shared_ptr<const Compiled> compile(const QString& pattern, const QString& flags, QString* error)
{
    // Literals in loops compile once.
    static thread_local QHash<QString, std::shared_ptr<const Compiled>> cache;
    const QString key = flags + u'/' + pattern;
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    for (const QChar f : flags)
        if ((f != u'g' && f != u'i' && f != u'm') || flags.count(f) > 1) {
            *error = QStringLiteral("Invalid flags supplied to RegExp constructor '%1'").arg(flags);
            return nullptr;
        }
    QString err;
    const QString translated = translate(pattern, flags.contains(u'm'), &err);
    if (!err.isEmpty()) {
        *error = err;
        return nullptr;
    }
    QRegularExpression::PatternOptions opts;
    if (flags.contains(u'i'))
        opts |= QRegularExpression::CaseInsensitiveOption;
    // This option is for "^"; translate() has already replaced "$".
    if (flags.contains(u'm'))
        opts |= QRegularExpression::MultilineOption;
    // The pattern is compiled alone first because the wrapper could hide a mistake: "a)(b" is
    // invalid, yet between "(?:(?:" and ")()|\z)" its parentheses would balance. It also gives the
    // count of groups without the marker.
    const QRegularExpression plain(translated, opts);
    if (!plain.isValid()) {
        *error = plain.errorString();
        return nullptr;
    }
    auto c = std::make_shared<Compiled>();
    c->groups = plain.captureCount();
    // Each step of a search copies the positions of every group: the more groups, the
    // fewer steps and the less memory for them.
    const int64_t share = int64_t(16) * 1024 / (16 + c->groups); // of 1024
    const int64_t steps = std::max<int64_t>(10000, RegExpMatchLimit * share / 1024);
    const int64_t heapKiB = std::max<int64_t>(256, RegExpHeapLimitKiB * share / 1024);
    // The pattern, then an empty marker group; the other branch matches only at the very
    // end, so a search always ends with a match unless a limit stopped it.
    c->re = QRegularExpression(QStringLiteral("(*LIMIT_HEAP=%1)(*LIMIT_MATCH=%2)(?:(?:%3)()|\\z)")
                                   .arg(heapKiB)
                                   .arg(steps)
                                   .arg(translated),
                               opts);
    if (!c->re.isValid()) {
        *error = c->re.errorString();
        return nullptr;
    }
    // The whole cache is dropped rather than single entries; RegExp objects already made keep
    // their compiled form through their own pointer.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, c);
    return c;
}

} // namespace

// A pattern that passes stays in the cache, so a newRegExp() soon after on the same thread need
// not compile it again.
bool checkRegExp(const QString& pattern, const QString& flags, QString* error) { return compile(pattern, flags, error) != nullptr; }

QString patternForMessage(const QString& pattern)
{
    constexpr qsizetype Shown = 60;
    return pattern.size() <= Shown ? pattern : pattern.left(Shown) + QStringLiteral("...");
}

Variant newRegExp(const QString& pattern, const QString& flags)
{
    QString err;
    const auto c = compile(pattern, flags, &err);
    if (!c)
        throwError(QStringLiteral("SyntaxError"), QStringLiteral("Invalid regular expression: /%1/: %2").arg(patternForMessage(pattern), err));
    JsObjectPtr o = newObjectOf(JsClass::RegExp, realm().regexpProto());
    // The object keeps the compiled form through its QRegularExpression pointer slot.
    o->regexp = std::shared_ptr<const QRegularExpression>(c, &c->re);
    // The flags in the order the language writes them: /x/ig reads /x/gi.
    QString canonical;
    for (const QChar f : { u'g', u'i', u'm' })
        if (flags.contains(f))
            canonical += f;
    // regexpFlag() reads the flags from here and not from the properties below.
    o->primitive() = Variant(canonical);
    o->put(QStringLiteral("source"), Variant(pattern), Hidden | Permanent);
    o->put(QStringLiteral("global"), Variant(flags.contains(u'g')), Hidden | Permanent);
    o->put(QStringLiteral("ignoreCase"), Variant(flags.contains(u'i')), Hidden | Permanent);
    o->put(QStringLiteral("multiline"), Variant(flags.contains(u'm')), Hidden | Permanent);
    o->put(QStringLiteral("lastIndex"), Variant(0), Hidden | Permanent);
    return Variant(ObjectPtr(o));
}

// /(a)(b)/ has a captureCount() of 3 in its wrapped form, which gives 2 here.
int regexpGroupCount(const JsObject& re)
{
    // The marker group comes last.
    return re.regexp ? re.regexp->captureCount() - 1 : 0;
}

bool regexpFlag(const JsObject& re, char flag) { return re.primitive().isString() && re.primitive().rawString().contains(QLatin1Char(flag)); }

bool regexpSearch(const JsObject& re, const QString& subject, qsizetype from, RegExpMatch& m)
{
    if (!re.regexp)
        throwError(QStringLiteral("TypeError"), QStringLiteral("Not a regular expression"));
    const int groups = regexpGroupCount(re);
    // A start equal to the length is still searched, as an empty match is possible there.
    if (from > subject.size())
        return false;
    const QRegularExpressionMatch r = re.regexp->match(subject, from);
    // The end-of-text branch would have matched, so the absence of a match means the search was
    // cut short.
    if (!r.hasMatch())
        throwError(QStringLiteral("Error"),
                   QStringLiteral("The regular expression /%1/ needs more work than allowed on this text")
                       .arg(patternForMessage(re.findProperty(QStringLiteral("source")) ? textOf(*re.findProperty(QStringLiteral("source"))) : QString())));
    // For /(a)/ the marker is group 2. On "ba" it is set at 2, after the "a"; on "bbb" the match
    // is the empty one at 3 and the marker is unset. `m` keeps its old contents in that case.
    if (r.capturedStart(groups + 1) < 0)
        return false; // only the end-of-text branch matched
    m.spans.clear();
    for (int g = 0; g <= groups; ++g)
        m.spans.emplace_back(r.capturedStart(g), r.capturedEnd(g));
    return true;
}

} // namespace vmo::script::js
