/*
 * Builds the table of the standard item kinds and hands each row to the class manager, then offers
 * the lookup that turns a stored caption into the user's language. Captions travel as untranslated
 * Russian source text: the table only marks them for translation, the factories receive them
 * unchanged, and kindCaptionText translates when a caption is shown. Row order matters, because
 * the manager's lookup by extension returns the first match and eight kinds share "FRM". With
 * these rows alone, ".frm" finds FORMINVOICE.
 */
#include "framework/project/item_kinds.h"

#include "framework/project/form_items.h"
#include "framework/project/item_factory.h"
#include "framework/project/root_item.h"

#include <QCoreApplication>

namespace vmo::kx {

namespace {

// One row of the table, in plain literals that RegisterStdItemKinds converts to QString. An empty
// vclClass means a kind without a form, and such a row must leave the form bit out of contents: 6
// for UNIT against 7 for FORM.
struct KindRow {
    const char* key;
    TItemClass itemClass;
    const char* vclClass;
    Guid guid;
    TItemOptions options;
    TItemContents contents;
    const char* ext;
    const char* defaultName;
    const char* caption;
    const char* plural;
};

} // namespace

void RegisterStdItemKinds(TItemClassManager& manager, int module)
{
    // Each descriptor carries a maker for its class and the class's root flag, so rows that share
    // one differ only in their data. Seven rows use form, and UNIT and FOLDER both use plain.
    const TItemClass app = TItemClass::of<TStdApplicationItem>(QStringLiteral("TStdApplicationItem"));
    const TItemClass root = TItemClass::of<TRootItem>(QStringLiteral("TRootItem"));
    const TItemClass form = TItemClass::of<TFormItem>(QStringLiteral("TFormItem"));
    const TItemClass event = TItemClass::of<TEventItem>(QStringLiteral("TEventItem"));
    const TItemClass dm = TItemClass::of<TDataModuleItem>(QStringLiteral("TDataModuleItem"));
    const TItemClass plain = TItemClass::of<TProjectItem>(QStringLiteral("TProjectItem"));

    // Options: 201 container, rename, open, run; 73 container, rename, open; 124 delete,
    // rename, move, create, open; 92 delete, rename, move, open; 61 container, delete, rename,
    // move, create. Contents: 7 form, script and meta info; 6 script and meta info; 0 none.
    const KindRow rows[] = {
        { "PROJECT", app, "TMainForm", ITEMID_MAINFORM, 201, 7, "ZVAP", "MainForm",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Приложение"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Приложения") },
        { "LIBRARY", root, "", ITEMID_MAINUNIT, 73, 6, "ZVAPL", "MainUnit",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Библиотека"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Библиотеки") },
        { "FORMINVOICE", form, "TfrmInvoice", ITEMID_INVOICE, 124, 7, "FRM", "FormInvoice",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Документ"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Документы") },
        { "FORMINVOICELIST", form, "TfrmPeriodList", ITEMID_PAPERLIST, 124, 7, "FRM", "FormInvoiceList",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Список документов"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Списки документов") },
        { "FORMTREEGUIDE", form, "Tfrmtreeguide", ITEMID_TREEGUIDE, 124, 7, "FRM", "FormTreeGuide",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Комбинированый справочник"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Комбинированые справочники") },
        { "FORMTREEGUIDESim", form, "TfrmTreeGuidsim", ITEMID_TREEGUIDESIM, 124, 7, "FRM", "FormTreeGuideSim",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Структурный справочник"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Структурные справочники") },
        { "FORMGUIDEEXT", form, "TfrmGuideExt", ITEMID_GUIDE, 124, 7, "FRM", "frmGuideExt",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Специальная форма"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Специальные формы") },
        { "FORMGUIDE", form, "TfrmGuide", ITEMID_GUIDEEXT, 124, 7, "FRM", "FormGuide",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Табличный справочник"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Табличные справочники") },
        { "FORM", form, "TKXForm", ITEMID_FORM, 124, 7, "FRM", "Form",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Форма"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Формы") },
        { "FORMEVENT", event, "TcxVmoSchedulerEventEditorForm", ITEMID_DLGEVENT, 124, 7, "FRM", "FormEvent",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Диалог события"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Диалог событиий") },
        { "DM", dm, "TKXDataModule", ITEMID_DATAMODULE, 92, 7, "DM", "DataModule",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Модуль данных"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Модули данных") },
        { "UNIT", plain, "", ITEMID_UNIT, 124, 6, "MAC", "Unit",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Модуль"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Модули") },
        { "FOLDER", plain, "", ITEMID_FOLDER, 61, 0, "SPF", "Folder",
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Папка"),
            QT_TRANSLATE_NOOP("vmo::kx::ItemKinds", "Папки") },
    };
    // Captions hold Cyrillic and must be decoded as UTF-8; the other strings are ASCII, for which
    // Latin-1 is enough. The module number goes with every kind so that UnregisterModuleFactories
    // can later remove them together.
    for (const KindRow& r : rows)
        manager.RegisterFactory(nullptr, r.guid, r.itemClass, QString::fromUtf8(r.caption), QString::fromUtf8(r.plural), r.options,
            r.contents, QString::fromLatin1(r.vclClass), QString::fromLatin1(r.ext), QString::fromLatin1(r.defaultName),
            QString::fromLatin1(r.key), module);
}

// Translates at the moment of the call, so a translator installed after registration still takes
// effect. A caption without a translation comes back unchanged.
QString kindCaptionText(const QString& caption)
{
    // The context must stay the same as in the QT_TRANSLATE_NOOP entries above, or no translation
    // is found.
    return QCoreApplication::translate("vmo::kx::ItemKinds", caption.toUtf8().constData());
}

} // namespace vmo::kx
