// The view's filter: conditions by field, shown as text in the filter bar.

#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_texts.h"

#include "platform/vcl/ui_language.h"

namespace vmo::db {

// The changed hook runs before the OnChanged event. It may be unset, and calling an empty
// std::function would throw.
void DataFilter::notify()
{
    if (changed)
        changed();
    OnChanged(this);
}

void DataFilter::setActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    notify();
}

// The operator arrives as a plain int, so it is checked before anything is touched: a bad code
// throws and leaves the conditions as they were.
void DataFilter::addItem(const QString& fieldName, int op, const Variant& value, const QString& displayText)
{
    if (op < foEqual || op > foIsNotNull)
        throw rtti::Error(QStringLiteral("Unknown filter operator %1").arg(op));
    // A field has one condition at most, its name compared without case. A new one replaces the
    // old and goes to the end, so filterText names it last.
    std::erase_if(m_conditions, [&](const FilterCondition& c) { return c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0; });
    m_conditions.push_back({ fieldName, op, value, displayText });
    notify();
}

void DataFilter::removeField(const QString& fieldName)
{
    const size_t before = m_conditions.size();
    std::erase_if(m_conditions, [&](const FilterCondition& c) { return c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0; });
    if (m_conditions.size() != before)
        notify();
}

void DataFilter::clear()
{
    if (m_conditions.empty())
        return;
    m_conditions.clear();
    notify();
}

QString DataFilter::filterText() const
{
    static const char* const signs[] = { "=", "<>", "<", "<=", ">", ">=" };
    const int lang = vcl::uiLanguage(this);
    QStringList parts;
    for (const FilterCondition& c : m_conditions) {
        const QString caption = captionOf ? captionOf(c.fieldName) : c.fieldName;
        // The clamp keeps the index into signs and the grid texts in range.
        const int op = std::clamp(c.op, 0, int(foIsNotNull));
        // Operators from foLike on are found by their distance from OpLike, so those GridText
        // entries must keep the order of the operator constants.
        const QString opText = op < foLike ? QString::fromLatin1(signs[op]) : gridText(GridText(int(GridText::OpLike) + op - foLike), lang);
        QString text = caption + u' ' + opText;
        if (c.op != foIsNull && c.op != foIsNotNull) {
            const QString shown = !c.displayText.isEmpty() ? c.displayText : c.value.toDisplayString();
            // Quotes follow the type of the stored value, not the shown text: the number 7
            // displayed as Paris is printed without them.
            text += c.value.isString() ? QStringLiteral(" '%1'").arg(shown) : QStringLiteral(" %1").arg(shown);
        }
        parts << text;
    }
    return parts.join(u' ' + gridText(GridText::FilterAnd, lang) + u' ');
}

} // namespace vmo::db
