#pragma once
// The class reference: HTML pages written from the class registry, so that nobody has to
// read C++ to learn what a class offers scripts and forms. One page per registered class
// (properties, events with their parameters, methods, inherited members by link), a page
// of global routines, constants and enumerations, an alphabetical class list, the
// contents page, and "keywords.txt" (keyword TAB page#anchor) for context help.

#include <QString>

namespace vmo::rtti {
class Registry;
}

namespace vmo::ide {

struct ReferenceFigures {
    int classes = 0;
    int members = 0;
    int globals = 0;
};

// Writes the reference into folder (created when missing); raises std::runtime_error when
// a file cannot be written.
ReferenceFigures writeClassReference(const rtti::Registry& registry, const QString& folder);

// Text for HTML: &, <, >, " escaped.
QString htmlText(const QString& text);

} // namespace vmo::ide
