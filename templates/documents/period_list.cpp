/*
 * Fills the quick-period combo from the text rows of the chosen language and turns a chosen entry
 * into the two dates of ComboPeriod. The combo's item index is the very number quickPeriod takes,
 * so the order of the thirteen entries and the cases there must stay in step. Parts are looked up
 * by name at each use, and a missing one ends the step that needs it.
 */
#include "templates/documents/period_list.h"

#include "templates/documents/quick_period.h"
#include "templates/guides/guide_images.h"
#include "templates/texts/guide_texts.h"

#include "platform/base/clock.h"
#include "platform/db/controls/grid.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/period_edit.h"

namespace vmo::templates {

void TfrmPeriodList::afterLoad()
{
    // Unlike the reference books, the groups tree keeps its stored options.
    fillGuideImages(comp<vcl::ImageList>(QStringLiteral("ToolsImages")));
}

void TfrmPeriodList::SetResources(int lang)
{
    TGuideForm::SetResources(lang);
    // lang indexes row.text below, so other numbers stop here, after the base form has had its
    // turn.
    if (lang < 0 || lang > 3)
        return;
    auto* combo = comp<vcl::CxComboBox>(QStringLiteral("ComboPeriodFast"));
    if (!combo)
        return;
    QString entries[13];
    for (const TextRow& row : textRows(templateClass())) {
        if (row.component.compare(QLatin1String("ComboPeriodFast"), Qt::CaseInsensitive) != 0
            || !row.property.startsWith(QLatin1String("entry ")) || !row.text[lang])
            continue;
        // "entry 7" gives 7 once its six leading characters are cut. A rest that is no number
        // gives 0 and is dropped, so entry 0 stays blank.
        const int i = row.property.mid(6).toInt();
        if (i > 0 && i < 13)
            entries[i] = *row.text[lang];
    }
    vcl::Strings* items = combo->properties()->items();
    for (int i = 0; i < 13; ++i) {
        if (i < items->count())
            items->put(i, entries[i]);
        else
            items->add(entries[i]);
    }
    // A fresh form shows today's documents; a chosen entry stays, and so does its period.
    if (combo->itemIndex() < 0)
        combo->setItemIndex(1);
}

void TfrmPeriodList::ShowSearchPanel(int mode)
{
    TGuideForm::ShowSearchPanel(mode);
    if (comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox")) && comp<db::GridTableView>(QStringLiteral("GridList")))
        buildFieldList();
}

void TfrmPeriodList::ComboPeriodFastPropertiesChange(QObject* sender)
{
    Q_UNUSED(sender);
    auto* combo = comp<vcl::CxComboBox>(QStringLiteral("ComboPeriodFast"));
    auto* period = comp<vcl::PeriodEdit>(QStringLiteral("ComboPeriod"));
    if (!combo || !period)
        return;
    // Entry 0, or no choice at all (-1), gives no period and leaves both dates as they are.
    const auto p = quickPeriod(combo->itemIndex(), Clock::current().now().date());
    if (!p)
        return;
    // The first date, then the last; the application hears of the new period once.
    period->beginUpdate();
    try {
        period->SetDate1(p->first);
        period->SetDate2(p->second);
    } catch (...) {
        // Closed on this path too, or beginUpdate would stay unmatched after an exception.
        period->endUpdate();
        throw;
    }
    period->endUpdate();
}

} // namespace vmo::templates
