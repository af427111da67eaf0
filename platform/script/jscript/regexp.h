#pragma once
// Regular expressions over QRegularExpression (PCRE2). The language's syntax is translated
// where the two differ ($, [^], \u escapes), and every search runs under a match limit: a
// pattern that backtracks without end raises an error instead of holding the application.

#include "platform/script/jscript/object.h"

namespace vmo::script::js {

// The work one search may do (PCRE2's match limit).
constexpr int RegExpMatchLimit = 2000000;

// False with a message when the pattern or the flags are not valid.
bool checkRegExp(const QString& pattern, const QString& flags, QString* error);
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
