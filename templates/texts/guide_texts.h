#pragma once
// The interface texts of the reference-book forms in four languages (0 Russian, 1 Ukrainian,
// 2 English, 3 Hungarian), kept as a UTF-8 table in the library's resources, and the rule by
// which SetResources writes them: for every row whose component the form has (found ignoring
// case), the language's text goes into the property unless the row leaves it ("-"); any
// other language index writes nothing.

#include <QString>

#include <optional>
#include <vector>

namespace vmo::vcl {
class Component;
}

namespace vmo::templates {

struct TextRow {
    QString component;
    QString property;               // "Caption", "Hint" or "entry N"
    std::optional<QString> text[4]; // empty: the language leaves the property as it is
};

// The rows of a form class (Tfrmtreeguide in full; the others as their differences resolved).
const std::vector<TextRow>& textRows(const QString& formClass);

// Writes the texts of the language into the form's components; rows naming a component the
// form does not have, or a combo entry that does not exist, are skipped.
void applyTexts(vcl::Component* form, const QString& formClass, int lang);

} // namespace vmo::templates
