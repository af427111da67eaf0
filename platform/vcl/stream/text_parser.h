#pragma once
// Syntax tree of component text and its parser. The parser checks the whole text before
// anything is created, so a syntax error never leaves half a form behind.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vmo::vcl::text {

struct Property;

struct Value {
    enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };
    Kind kind = Integer;
    int64_t i = 0;
    double d = 0;
    QString s;                                // String; Ident (a dotted name for references)
    QStringList list;                         // Set elements, List strings
    QByteArray bytes;                         // Binary
    std::vector<std::vector<Property>> items; // Collection items
    int line = 0;
};

struct Property {
    QString path; // "Font.Style"
    Value value;
    int line = 0;
};

struct Node {
    enum Kind { Object, Inherited, Inline };
    Kind kind = Object;
    QString name;
    QString className;
    std::vector<Property> properties;
    std::vector<Node> children;
    int line = 0;
};

// Far above real forms: more components under one parent crash the window system's painting,
// more in one stream only take memory and time.
constexpr int MaxChildComponents = 10000;
constexpr int MaxComponents = 50000;

// Raises StreamError (component_text.h) on anything malformed, and on more components than
// the limits above.
Node parse(QByteArrayView bytes);
// The objects of a fragment (the top level is a list of objects; none for no bytes).
std::vector<Node> parseFragment(QByteArrayView bytes);

} // namespace vmo::vcl::text
