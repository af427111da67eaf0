#pragma once
// Regular expressions over QRegularExpression (PCRE2). The language's syntax is translated
// where the two differ ($, [^], \u escapes), and every search runs under limits of work and
// memory: a pattern that backtracks without end, or one of thousands of groups whose every
// step copies them all, raises an error instead of holding the application or its memory.
// Compiling is bounded by PCRE2 itself (a compiled pattern holds at most 64K code units).

#include "platform/script/jscript/object.h"

namespace vmo::script::js {

// The work one search may do (PCRE2's match limit) for a pattern of few groups; each step
// copies the positions of every group, so a pattern of many groups gets fewer steps.
constexpr int RegExpMatchLimit = 2000000;
// The memory one search may take for the backtracking it keeps (PCRE2's heap limit), KiB.
constexpr int RegExpHeapLimitKiB = 64 * 1024;

// False with a message when the pattern or the flags are not valid.
bool checkRegExp(const QString& pattern, const QString& flags, QString* error);
// A pattern as error messages show it: a long one is cut.
QString patternForMessage(const QString& pattern);
// A new RegExp object; raises SyntaxError for an invalid pattern.
Variant newRegExp(const QString& pattern, const QString& flags);

struct RegExpMatch {
    // Start and end of the whole match and of each group (-1: the group took no part).
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start() const { return spans[0].first; }
    qsizetype end() const { return spans[0].second; }
};

// The first match at or after `from`; false when none. Raises Error when the search needs
// more work than the limit.
bool regexpSearch(const JsObject& re, const QString& subject, qsizetype from, RegExpMatch& m);
int regexpGroupCount(const JsObject& re);
bool regexpFlag(const JsObject& re, char flag);

} // namespace vmo::script::js
