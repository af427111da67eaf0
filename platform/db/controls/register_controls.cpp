// Script and stream registration of the data-aware controls and the data-set actions.

#include "platform/db/controls/dataset_actions.h"
#include "platform/db/controls/db_editors.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_report_link.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/register_db.h"

#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/strings.h"

namespace vmo::db {

using rtti::ClassBinding;
using vcl::enumType;
using vcl::eventSlot;
using vcl::flagProperty;
using vcl::setType;

namespace {

// A name's position is its ordinal, and the bindings below handle these enums as int, so the names
// have to stay in the order of the C++ constants. Runs ahead of the class registrations that refer
// to the types through enumType() and setType().
void registerTypes()
{
    // Ordinals 0 to 5, the range SummaryItem::displayName() clamps to: skSum is 1 and skAverage is
    // 5.
    vcl::registerEnum("TcxSummaryKind", { "skNone", "skSum", "skMin", "skMax", "skCount", "skAverage" });
    // The last argument names the set type, in which an option is the bit at its ordinal.
    // dcoSaveExpanding stands third, so it is bit 2 and the tree list's default, 1 <<
    // dcoSaveExpanding, is 4. A name inserted ahead of it without the same change to the constants
    // would make scripts and C++ disagree.
    vcl::registerEnum("TcxDataControllerOption",
                      { "dcoAssignGroupingValues", "dcoAssignMasterDetailKeys", "dcoSaveExpanding", "dcoSortByDisplayText",
                        "dcoFocusTopRowAfterSorting", "dcoGroupsAlwaysExpanded", "dcoImmediatePost", "dcoInsertOnNewItemRowFocusing" },
                      "TcxDataControllerOptions");
    vcl::registerEnum("TDragMode", { "dmManual", "dmAutomatic" });
    // cbsChecked has to stay 1: the Checked property of TcxDBCheckBox compares the state with that
    // number.
    vcl::registerEnum("TcxCheckBoxState", { "cbsUnchecked", "cbsChecked", "cbsGrayed" });
    vcl::registerEventType("TcxAfterSummaryEvent", "ASender: TcxDataSummary");
    // The parameters match by position the call in DataSummary::recalculate(), which passes the
    // item, the value, true and the text. AText is var, so what a handler assigns replaces the
    // computed text.
    vcl::registerEventType("TcxSummaryGetTextEvent", "Sender: TcxDataSummaryItem; const AValue: Variant; AIsFooter: Boolean; var AText: String");
    vcl::registerEventType("TcxGridFocusedRecordChangedEvent",
                           "Sender: TcxCustomGridTableView; APrevFocusedRecord, AFocusedRecord: TObject; ANewItemRecordFocusingChanged: Boolean");
    // One type for the questions before and after an action; the handler answers through the var
    // parameter Allow.
    vcl::registerEventType("TFIBActionAskEvent", "Sender: TObject; var Allow: Boolean");
    // Ordinals run from foEqual, 0, to foIsNotNull, 13; AddItem of the filter takes the operator
    // as that int.
    vcl::registerEnum("TcxFilterOperatorKind",
                      { "foEqual", "foNotEqual", "foLess", "foLessEqual", "foGreater", "foGreaterEqual", "foLike", "foNotLike",
                        "foContains", "foNotContains", "foBeginsWith", "foEndsWith", "foIsNull", "foIsNotNull" });
    vcl::registerEventType("TcxGridGetDisplayTextEvent",
                           "Sender: TcxCustomGridTableItem; ARecord: TcxCustomGridRecord; var AText: String");
    // Keys travel as Variant in both tree events, so integer and text keys are served by the same
    // signature.
    vcl::registerEventType("TcxDBTreeListBeginDragNodeEvent", "Sender: TcxCustomTreeList; AKey: Variant; var Allow: Boolean");
    vcl::registerEventType("TcxDBTreeListMoveToEvent",
                           "Sender: TcxCustomTreeList; AKey, ANewParentKey: Variant; var Allow: Boolean");
}

// One class holds the switches for view, selection, behaviour and data, so an object of it offers
// the whole list of names. The last argument of a line is the declared default. By the usual
// Delphi streaming rule a value equal to its default is not written, so the argument has to agree
// with the initial value in GridOptions; otherwise a saved form could load with another setting.
void registerOptions()
{
    ClassBinding<GridOptions> o("TcxGridOptions", "TPersistent");
    flagProperty(o, "GroupByBox", &GridOptions::groupByBox, true);
    flagProperty(o, "BandHeaders", &GridOptions::bandHeaders, true);
    flagProperty(o, "Headers", &GridOptions::headers, true);
    flagProperty(o, "Footer", &GridOptions::footer, false);
    flagProperty(o, "ColumnAutoWidth", &GridOptions::columnAutoWidth, false);
    flagProperty(o, "Indicator", &GridOptions::indicator, false);
    flagProperty(o, "ShowRoot", &GridOptions::showRoot, true);
    flagProperty(o, "MultiSelect", &GridOptions::multiSelect, false);
    flagProperty(o, "CellSelect", &GridOptions::cellSelect, true);
    flagProperty(o, "IncSearch", &GridOptions::incSearch, false);
    flagProperty(o, "ImmediateEditor", &GridOptions::immediateEditor, true);
    flagProperty(o, "Editing", &GridOptions::editing, true);
    flagProperty(o, "Inserting", &GridOptions::inserting, true);
    flagProperty(o, "Deleting", &GridOptions::deleting, true);
    flagProperty(o, "DeletingConfirmation", &GridOptions::deletingConfirmation, true);
    flagProperty(o, "Appending", &GridOptions::appending, false);
    flagProperty(o, "Focusing", &GridOptions::focusing, true);
    flagProperty(o, "Sorting", &GridOptions::sorting, true);
    flagProperty(o, "Filtering", &GridOptions::filtering, true);
}

// Goes from the base outwards: binding and properties objects, the common ancestor, then the
// concrete controls. Calls such as defaultValue(), type(), stored() and unpublished() qualify the
// property named just before them, so a new property must not be put between a property and its
// qualifiers.
void registerEditors()
{
    // DataField, the name, is what a form saves. Field is the object behind that name, so it has
    // no setter and stays out of the stream.
    ClassBinding<DataBinding>("TcxDBEditDataBinding", "TPersistent")
        .property("DataSource", &DataBinding::dataSource, &DataBinding::setDataSource)
        .property("DataField", &DataBinding::dataField, &DataBinding::setDataField)
        .defaultValue(QString())
        .property("Field", &DataBinding::field)
        .unpublished();
    // The accessors below write plain members, which tell nobody, so a setter whose change has to
    // be noticed calls this after the write. The callback may be unset, hence the test.
    auto changed = [](EditProperties* p) {
        if (p->changed)
            p->changed();
    };
    // MaxLength, ValueChecked and ValueUnchecked are stored without the callback, so a listener is
    // not told of them. Items is copied into the existing list by assign(): the list object stays
    // the same, and the one passed in is not adopted. DecimalPlaces defaults to -1 here but to 2
    // in the grid's column properties, so the two classes cannot share a declaration.
    ClassBinding<EditProperties>("TcxCustomEditProperties", "TPersistent")
        .property("ReadOnly", [](EditProperties* p) { return p->readOnly; }, [changed](EditProperties* p, bool v) { p->readOnly = v; changed(p); })
        .defaultValue(false)
        .property("MaxLength", [](EditProperties* p) { return p->maxLength; }, [](EditProperties* p, int v) { p->maxLength = v; })
        .defaultValue(0)
        .property("Items", [](EditProperties* p) { return p->items; }, [](EditProperties* p, vcl::Strings* s) { p->items->assign(s); })
        .property("DropDownListStyle", [](EditProperties* p) { return p->dropDownListStyle; },
                  [changed](EditProperties* p, int v) { p->dropDownListStyle = v; changed(p); })
        .type(enumType("TcxEditDropDownListStyle"))
        .defaultValue(0)
        .property("ValueChecked", [](EditProperties* p) { return p->valueChecked; }, [](EditProperties* p, const Variant& v) { p->valueChecked = v; })
        .defaultValue(Variant(true))
        .property("ValueUnchecked", [](EditProperties* p) { return p->valueUnchecked; }, [](EditProperties* p, const Variant& v) { p->valueUnchecked = v; })
        .defaultValue(Variant(false))
        .event("OnChange", "TNotifyEvent", eventSlot(&EditProperties::OnChange))
        .property("DecimalPlaces", [](EditProperties* p) { return p->decimalPlaces; }, [changed](EditProperties* p, int v) { p->decimalPlaces = v; changed(p); })
        .defaultValue(-1)
        .property("Increment", [](EditProperties* p) { return p->increment; }, [changed](EditProperties* p, double v) { p->increment = v; changed(p); })
        .defaultValue(1.0)
        .property("ListSource", [](EditProperties* p) { return p->listSource.data(); }, [changed](EditProperties* p, DataSource* s) { p->listSource = s; changed(p); })
        .property("KeyFieldNames", [](EditProperties* p) { return p->keyFieldNames; }, [changed](EditProperties* p, const QString& v) { p->keyFieldNames = v; changed(p); })
        .defaultValue(QString())
        .property("ListFieldNames", [](EditProperties* p) { return p->listFieldNames; }, [changed](EditProperties* p, const QString& v) { p->listFieldNames = v; changed(p); })
        .defaultValue(QString());

    // A name in the hierarchy with no C++ functions behind it; it stands between TWinControl and
    // the data-aware editors.
    rtti::Registry::instance().registerClass(QStringLiteral("TcxCustomEdit"), QStringLiteral("TWinControl"), nullptr, nullptr);
    // No factory, so a form names one of the descendants instead. DataBinding and Properties have
    // no setter: they are changed through their own properties, not replaced. EditValue and
    // EditModified are the state of the current edit and stay out of the stream. PostEditValue
    // runs DBEditor::post().
    ClassBinding<DBEditor>("TcxCustomDBEdit", "TcxCustomEdit")
        .property("DataBinding", &DBEditor::dataBinding)
        .property("Properties", &DBEditor::properties)
        .property("EditValue", &DBEditor::editValue, &DBEditor::setEditValue)
        .unpublished()
        .property("EditModified", &DBEditor::modified)
        .unpublished()
        .method("PostEditValue", &DBEditor::post)
        .method("Reset", &DBEditor::reset);
    // Text is the edited content, not a setting, so it is unpublished and a form does not save a
    // record's data in it. The same holds for the memo below.
    ClassBinding<DBTextEdit>("TcxDBTextEdit", "TcxCustomDBEdit")
        .factory()
        .property("Text", &DBTextEdit::text, &DBTextEdit::setText)
        .unpublished();
    ClassBinding<DBMemo>("TcxDBMemo", "TcxCustomDBEdit")
        .factory()
        .property("Text", &DBMemo::text, &DBMemo::setText)
        .unpublished();
    // The text of a check box is its label, so it is published, as Caption, unlike Text of the
    // other editors. Checked is True just for state 1: with State cbsGrayed it reads False, the
    // same as cbsUnchecked, so a script that must tell them apart has to read State.
    ClassBinding<DBCheckBox>("TcxDBCheckBox", "TcxCustomDBEdit")
        .factory()
        .property("Caption", &DBCheckBox::text, &DBCheckBox::setText)
        .defaultValue(QString())
        .property("State", &DBCheckBox::state)
        .type(enumType("TcxCheckBoxState"))
        .unpublished()
        .property("Checked", [](DBCheckBox* c) { return c->state() == 1; }, [](DBCheckBox* c, bool on) {
            // Writes the configured value, not a Boolean: with ValueChecked "Y" and ValueUnchecked
            // "N", setting Checked to True makes EditValue "Y".
            c->setEditValue(on ? c->properties()->valueChecked : c->properties()->valueUnchecked);
        })
        .unpublished();
    // Text and ItemIndex are run-time state and unpublished; the list they refer to is saved
    // through Properties.Items.
    ClassBinding<DBComboBox>("TcxDBComboBox", "TcxCustomDBEdit")
        .factory()
        .property("Text", &DBComboBox::text, &DBComboBox::setText)
        .unpublished()
        .property("ItemIndex", &DBComboBox::itemIndex, &DBComboBox::setItemIndex)
        .unpublished();
    // Value is a second name for EditValue. It is a Variant rather than a number, so Null can pass
    // through it for a field without a value. The class has no factory; the three editors after it
    // do.
    ClassBinding<DBNumberEdit>("TcxCustomDBNumberEdit", "TcxCustomDBEdit")
        .property("Value", [](DBNumberEdit* e) { return e->editValue(); }, [](DBNumberEdit* e, const Variant& v) { e->setEditValue(v); })
        .unpublished()
        .property("Text", &DBNumberEdit::text, &DBNumberEdit::setText)
        .unpublished();
    // The calculator, currency and spin editors add nothing but a factory here; Value and Text
    // come from the ancestor, so a change to its binding reaches all three.
    ClassBinding<DBCalcEdit>("TcxDBCalcEdit", "TcxCustomDBNumberEdit").factory();
    ClassBinding<DBCurrencyEdit>("TcxDBCurrencyEdit", "TcxCustomDBNumberEdit").factory();
    ClassBinding<DBSpinEdit>("TcxDBSpinEdit", "TcxCustomDBNumberEdit").factory();
    // EditValue is bound a second time, through DBLookupComboBox itself, so the call resolves to
    // what that class declares. The new entry has to repeat unpublished(), since the qualifier
    // belongs to the property entry and not to the name.
    ClassBinding<DBLookupComboBox>("TcxDBLookupComboBox", "TcxCustomDBEdit")
        .factory()
        .property("Text", &DBLookupComboBox::text, &DBLookupComboBox::setText)
        .unpublished()
        .property("EditValue", [](DBLookupComboBox* e) { return e->editValue(); },
                  [](DBLookupComboBox* e, const Variant& v) { e->setEditValue(v); })
        .unpublished()
        .method("FillList", &DBLookupComboBox::fillList);
    // Date passes EditValue on as a Variant, so an empty date can stay Null instead of becoming
    // some day.
    ClassBinding<DBDateEdit>("TcxDBDateEdit", "TcxCustomDBEdit")
        .factory()
        .property("Text", &DBDateEdit::text, &DBDateEdit::setText)
        .unpublished()
        .property("Date", [](DBDateEdit* e) { return e->editValue(); }, [](DBDateEdit* e, const Variant& v) { e->setEditValue(v); })
        .unpublished();
}

// Summary, filter and controllers come first, then views, columns, the grid and its levels.
// Objects reached through another object's getter, such as Controller or Summary, have a binding
// but no factory; those a form or a collection creates by class name have one.
void registerGrid()
{
    // DataSummary hands this class name to its two collections, so it can change only together
    // with that constructor. FieldName is stored just while no column is linked: with a column on
    // PRICE, fieldName() returns PRICE from the column, and writing it out would turn a name that
    // follows the column into a fixed one.
    ClassBinding<SummaryItem>("TcxGridDBTableSummaryItem", "TCollectionItem")
        .factory()
        .property("Kind", &SummaryItem::kind, &SummaryItem::setKind)
        .type(enumType("TcxSummaryKind"))
        .defaultValue(int(skSum))
        .property("FieldName", &SummaryItem::fieldName, &SummaryItem::setFieldName)
        .stored([](SummaryItem* i) { return !i->column(); })
        .property("Column", &SummaryItem::column, &SummaryItem::setColumn)
        .property("Format", &SummaryItem::format, &SummaryItem::setFormat)
        .defaultValue(QString())
        .event("OnGetText", "TcxSummaryGetTextEvent", eventSlot(&SummaryItem::OnGetText));
    // Serves as the type of Sender in TcxSummaryGetTextEvent; there are no C++ functions behind
    // the name.
    rtti::Registry::instance().registerClass(QStringLiteral("TcxDataSummaryItem"), QStringLiteral("TCollectionItem"), nullptr, nullptr);
    // Values and texts are read by footer item index, and an index outside the list raises
    // DbError. Recalculate is bound to invalidate(), not to DataSummary::recalculate(), which
    // would need a data set as argument; the pass itself is left to ensure().
    ClassBinding<DataSummary>("TcxDataSummary", "TPersistent")
        .property("FooterSummaryItems", &DataSummary::footerSummaryItems)
        .property("DefaultGroupSummaryItems", &DataSummary::defaultGroupSummaryItems)
        .indexed("FooterSummaryValues", &DataSummary::footerSummaryValue)
        .indexed("FooterSummaryTexts", &DataSummary::footerSummaryText)
        .method("Recalculate", [](DataSummary* s) { s->invalidate(); })
        .event("OnAfterSummary", "TcxAfterSummaryEvent", eventSlot(&DataSummary::OnAfterSummary));
    // Active, Count and FilterText are unpublished, so a filter built at run time is not saved
    // with the form. optional(1) lets a script leave out the last argument of AddItem, the text.
    ClassBinding<DataFilter>("TcxDataFilterCriteria", "TPersistent")
        .property("Active", &DataFilter::active, &DataFilter::setActive)
        .unpublished()
        .property("Count", &DataFilter::count)
        .unpublished()
        .property("FilterText", &DataFilter::filterText)
        .unpublished()
        .method("AddItem", [](DataFilter* f, const Variant& column, int op, const Variant& value, const QString& text) {
            // A column object or a field name.
            QString field = column.toString();
            // A string stays the field name as given. A column object replaces it with the
            // column's own field, so for a column on PRICE the object and the string 'PRICE' add
            // the same condition.
            if (auto* c = qobject_cast<GridColumn*>(rtti::VarToObject(column)))
                field = c->fieldName();
            f->addItem(field, op, value, text);
        })
        .optional(1)
        .method("RemoveItem", &DataFilter::removeField)
        .method("Clear", &DataFilter::clear)
        .event("OnChanged", "TNotifyEvent", eventSlot(&DataFilter::OnChanged));
    // Options is a set held as an int; its default 0 is the empty set, whereas the tree list's
    // controller declares one bit as its default. Summary is published, so its item collections
    // are saved with the view; Filter and RecordCount are run-time state.
    ClassBinding<GridDataController>("TcxGridDBDataController", "TPersistent")
        .property("DataSource", &GridDataController::dataSource, &GridDataController::setDataSource)
        .property("KeyFieldNames", &GridDataController::keyFieldNames, &GridDataController::setKeyFieldNames)
        .defaultValue(QString())
        .property("Options", &GridDataController::options, &GridDataController::setOptions)
        .type(setType("TcxDataControllerOptions"))
        .defaultValue(0)
        .property("Summary", &GridDataController::summary)
        .property("Filter", &GridDataController::filter)
        .unpublished()
        .property("RecordCount", &GridDataController::recordCount)
        .unpublished()
        .indexed("Values", &GridDataController::value)
        .event("OnDataChanged", "TNotifyEvent", eventSlot(&GridDataController::OnDataChanged));
    // Focus, selection and the search text belong to the running grid, so the properties here are
    // unpublished. SelectedRowIndex takes a position within the selection, so a script loops from
    // 0 to SelectedRowCount - 1. A row can also be a group heading, which IsGroupRow tells apart
    // from a record.
    ClassBinding<GridController>("TcxGridTableController", "TPersistent")
        .property("FocusedRowIndex", &GridController::focusedRowIndex, &GridController::setFocusedRowIndex)
        .unpublished()
        .property("SelectedRowCount", &GridController::selectedRowCount)
        .unpublished()
        .indexed("SelectedRowIndex", &GridController::selectedRowIndex)
        .method("SelectAll", &GridController::selectAll)
        .method("ClearSelection", &GridController::clearSelection)
        .property("IncSearchingText", &GridController::incSearchingText, &GridController::setIncSearchingText)
        .unpublished()
        .method("IsGroupRow", &GridController::isGroupRow)
        .method("FullExpand", &GridController::fullExpand)
        .method("FullCollapse", &GridController::fullCollapse);
    // This is what ARecord gives a handler of OnGetDisplayText: the record's index and its values,
    // both without setters, so the handler changes the shown text through AText and not the data.
    ClassBinding<GridRecord>("TcxCustomGridRecord", "TPersistent")
        .property("RecordIndex", &GridRecord::recordIndex)
        .indexed("Values", &GridRecord::value);
    // The setters written out here store the value and then call notify(), in that order, so
    // whoever listens reads the new value. A property added without the call would change
    // unnoticed. ListSource goes through the class's own setter instead. Checked and unchecked
    // have two pairs of settings: a Variant for the value and a string for the display.
    ClassBinding<ColumnProperties>("TcxGridColumnProperties", "TPersistent")
        .property("Alignment", [](ColumnProperties* p) { return p->alignment; }, [](ColumnProperties* p, int v) { p->alignment = v; p->notify(); })
        .defaultValue(-1)
        .property("DisplayFormat", [](ColumnProperties* p) { return p->displayFormat; }, [](ColumnProperties* p, const QString& v) { p->displayFormat = v; p->notify(); })
        .defaultValue(QString())
        .property("ValueChecked", [](ColumnProperties* p) { return p->valueChecked; }, [](ColumnProperties* p, const Variant& v) { p->valueChecked = v; p->notify(); })
        .defaultValue(Variant(true))
        .property("ValueUnchecked", [](ColumnProperties* p) { return p->valueUnchecked; }, [](ColumnProperties* p, const Variant& v) { p->valueUnchecked = v; p->notify(); })
        .defaultValue(Variant(false))
        .property("DisplayChecked", [](ColumnProperties* p) { return p->displayChecked; }, [](ColumnProperties* p, const QString& v) { p->displayChecked = v; p->notify(); })
        .defaultValue(QStringLiteral("True"))
        .property("DisplayUnchecked", [](ColumnProperties* p) { return p->displayUnchecked; }, [](ColumnProperties* p, const QString& v) { p->displayUnchecked = v; p->notify(); })
        .defaultValue(QStringLiteral("False"))
        .property("ReadOnly", [](ColumnProperties* p) { return p->readOnly; }, [](ColumnProperties* p, bool v) { p->readOnly = v; p->notify(); })
        .defaultValue(false)
        .property("CurrencySymbol", [](ColumnProperties* p) { return p->currencySymbol; }, [](ColumnProperties* p, const QString& v) { p->currencySymbol = v; p->notify(); })
        .defaultValue(QString())
        .property("DecimalPlaces", [](ColumnProperties* p) { return p->decimalPlaces; }, [](ColumnProperties* p, int v) { p->decimalPlaces = v; p->notify(); })
        .defaultValue(2)
        .property("ListSource", &ColumnProperties::listSource, &ColumnProperties::setListSource)
        .property("KeyFieldNames", [](ColumnProperties* p) { return p->keyFieldNames; }, [](ColumnProperties* p, const QString& v) { p->keyFieldNames = v; p->notify(); })
        .defaultValue(QString())
        .property("ListFieldNames", [](ColumnProperties* p) { return p->listFieldNames; }, [](ColumnProperties* p, const QString& v) { p->listFieldNames = v; p->notify(); })
        .defaultValue(QString())
        .property("Stretch", [](ColumnProperties* p) { return p->stretch; }, [](ColumnProperties* p, bool v) { p->stretch = v; p->notify(); })
        .defaultValue(false);
    ClassBinding<ColumnDataBinding>("TcxGridItemDBDataBinding", "TPersistent")
        .property("FieldName", [](ColumnDataBinding* b) { return b->fieldName; },
                  [](ColumnDataBinding* b, const QString& v) {
                      // Stored before the callback, so a listener already sees the new name. There
                      // is no comparison with the old one: assigning the same name again still
                      // reports a change.
                      b->fieldName = v;
                      if (b->changed)
                          b->changed();
                  })
        .defaultValue(QString());

    // Sender of OnFocusedRecordChanged is declared as this ancestor. The banded view descends from
    // TcxGridDBTableView and so from here too, which lets one handler serve both kinds of view.
    rtti::Registry::instance().registerClass(QStringLiteral("TcxCustomGridTableView"), QStringLiteral("TComponent"), nullptr, nullptr);
    // DataController, Controller and the four options objects have no setter, so they can be
    // changed but not replaced. ColumnCount and Columns go together for a loop over the columns by
    // position, from 0 to ColumnCount - 1.
    ClassBinding<GridTableView>("TcxGridDBTableView", "TcxCustomGridTableView")
        .factory()
        .property("DataController", &GridTableView::dataController)
        .property("OptionsView", &GridTableView::optionsView)
        .property("OptionsSelection", &GridTableView::optionsSelection)
        .property("OptionsBehavior", &GridTableView::optionsBehavior)
        .property("OptionsData", &GridTableView::optionsData)
        .property("Controller", &GridTableView::controller)
        .unpublished()
        .property("Grid", &GridTableView::grid, &GridTableView::setGrid)
        .unpublished()
        .property("ColumnCount", &GridTableView::columnCount)
        .unpublished()
        .indexed("Columns", &GridTableView::column)
        .method("CreateColumn", &GridTableView::createColumn)
        .method("GetColumnByFieldName", &GridTableView::columnByFieldName)
        .method("IncSearch", &GridTableView::incSearch)
        .method("CancelIncSearch", &GridTableView::cancelIncSearch)
        .event("OnDblClick", "TNotifyEvent", eventSlot(&GridTableView::OnDblClick))
        .event("OnKeyDown", "TKeyEvent", eventSlot(&GridTableView::OnKeyDown))
        .event("OnKeyPress", "TKeyPressEvent", eventSlot(&GridTableView::OnKeyPress))
        .event("OnFocusedRecordChanged", "TcxGridFocusedRecordChangedEvent", eventSlot(&GridTableView::OnFocusedRecordChanged));
    // A band is an item of a collection, not a component, so a column refers to it by number,
    // through BandIndex of its position.
    ClassBinding<GridBand>("TcxGridBand", "TCollectionItem")
        .factory()
        .property("Caption", &GridBand::caption, &GridBand::setCaption)
        .defaultValue(QString())
        .property("Visible", &GridBand::visible, &GridBand::setVisible)
        .defaultValue(true)
        .property("Width", &GridBand::width, &GridBand::setWidth)
        .defaultValue(0);
    // Inherits the whole binding of the plain view and adds the bands. BandCount can be had from
    // Bands, so it is not saved.
    ClassBinding<GridBandedTableView>("TcxGridDBBandedTableView", "TcxGridDBTableView")
        .factory()
        .property("Bands", &GridBandedTableView::bands)
        .property("BandCount", &GridBandedTableView::bandCount)
        .unpublished();

    // Index, GridView and Field follow from the column's place in its view and from the data, so
    // they are unpublished. An empty Caption is a valid state: runRecordDialog(), for one, then
    // falls back to the field's display label.
    ClassBinding<GridColumn>("TcxGridDBColumn", "TComponent")
        .factory()
        .property("Caption", &GridColumn::caption, &GridColumn::setCaption)
        .defaultValue(QString())
        .property("Visible", &GridColumn::visible, &GridColumn::setVisible)
        .defaultValue(true)
        .property("Width", &GridColumn::width, &GridColumn::setWidth)
        .defaultValue(0)
        .property("DataBinding", &GridColumn::dataBinding)
        .property("Options", &GridColumn::options)
        .property("Index", &GridColumn::index, &GridColumn::setIndex)
        .unpublished()
        .property("GridView", &GridColumn::gridView, &GridColumn::setGridView)
        .unpublished()
        .property("Field", &GridColumn::field)
        .unpublished()
        .property("PropertiesClassName", &GridColumn::propertiesClassName, &GridColumn::setPropertiesClassName)
        .defaultValue(QString())
        .property("Properties", &GridColumn::properties)
        .property("SortOrder", &GridColumn::sortOrder, &GridColumn::setSortOrder)
        .type(enumType("TcxDataSortOrder"))
        .defaultValue(0)
        .property("SortIndex", &GridColumn::sortIndex, &GridColumn::setSortIndex)
        .defaultValue(-1)
        .property("GroupIndex", &GridColumn::groupIndex, &GridColumn::setGroupIndex)
        .defaultValue(-1)
        .event("OnGetDisplayText", "TcxGridGetDisplayTextEvent", eventSlot(&GridColumn::OnGetDisplayText));
    // Each of the three numbers notifies on its own. Moving a column from band 0, column 0 to band
    // 1, column 2 by setting BandIndex first passes through band 1, column 0, so a listener has to
    // cope with such in-between positions.
    ClassBinding<ColumnPosition>("TcxGridBandedColumnPosition", "TPersistent")
        .property("BandIndex", [](ColumnPosition* p) { return p->bandIndex; }, [](ColumnPosition* p, int v) {
            p->bandIndex = v;
            p->notify();
        })
        .defaultValue(0)
        .property("ColIndex", [](ColumnPosition* p) { return p->colIndex; }, [](ColumnPosition* p, int v) {
            p->colIndex = v;
            p->notify();
        })
        .defaultValue(0)
        .property("RowIndex", [](ColumnPosition* p) { return p->rowIndex; }, [](ColumnPosition* p, int v) {
            // Rows within a band are what make a record take several lines, the case in which
            // GridTable works by cell places.
            p->rowIndex = v;
            p->notify();
        })
        .defaultValue(0);
    // Adds just Position; caption, data binding, sorting and grouping are inherited from
    // TcxGridDBColumn.
    ClassBinding<GridBandedColumn>("TcxGridDBBandedColumn", "TcxGridDBColumn").factory().property("Position", &GridBandedColumn::position);

    ClassBinding<Grid>("TcxGrid", "TWinControl")
        .factory()
        .property("ActiveView", &Grid::activeView, &Grid::setActiveView)
        .unpublished();
    // GridView is published here, while ActiveView of the grid and Grid of a view are not, so the
    // level is where a form keeps the connection between a grid and its view.
    ClassBinding<GridLevel>("TcxGridLevel", "TComponent").factory().property("GridView", &GridLevel::gridView, &GridLevel::setGridView);
}

void registerPrinting()
{
    // Needs nothing but a factory: the published properties come with TBasedxReportLink, and the
    // view to print is worked out from the link's component by GridReportLink::view().
    ClassBinding<GridReportLink>("TdxGridReportLink", "TBasedxReportLink").factory();
}

void registerTreeList()
{
    // KeyField, ParentField and Options call notify() after the write; ImageIndexField is just
    // stored, so a listener is not told when it changes. The default of Options is a set with the
    // single bit dcoSaveExpanding, so a form that wants none of the options has to save the empty
    // set explicitly.
    ClassBinding<TreeListDataController>("TcxDBTreeListDataController", "TPersistent")
        .property("DataSource", &TreeListDataController::dataSource, &TreeListDataController::setDataSource)
        .property("KeyField", [](TreeListDataController* c) { return c->keyField; }, [](TreeListDataController* c, const QString& v) { c->keyField = v; c->notify(); })
        .defaultValue(QString())
        .property("ParentField", [](TreeListDataController* c) { return c->parentField; }, [](TreeListDataController* c, const QString& v) { c->parentField = v; c->notify(); })
        .defaultValue(QString())
        .property("ImageIndexField", [](TreeListDataController* c) { return c->imageIndexField; }, [](TreeListDataController* c, const QString& v) { c->imageIndexField = v; })
        .defaultValue(QString())
        .property("Options", [](TreeListDataController* c) { return c->options; }, [](TreeListDataController* c, int v) { c->options = v; c->notify(); })
        .type(setType("TcxDataControllerOptions"))
        .defaultValue(1 << dcoSaveExpanding);
    // Caption has no setter, unlike Caption of the grid's column, so it cannot be assigned as a
    // whole.
    ClassBinding<TreeListColumn>("TcxDBTreeListColumn", "TComponent")
        .factory()
        .property("Caption", &TreeListColumn::caption)
        .property("DataBinding", &TreeListColumn::dataBinding)
        .property("Visible", &TreeListColumn::visible, &TreeListColumn::setVisible)
        .defaultValue(true)
        .property("Width", &TreeListColumn::width, &TreeListColumn::setWidth)
        .defaultValue(0)
        .property("TreeList", &TreeListColumn::treeList, &TreeListColumn::setTreeList)
        .unpublished();
    // RootValue is stored unless it is empty or Null, so a root of 0 is written like any other
    // value. DragMode defaults to 0, dmManual. FocusedKey, IsEditing and SelectionCount have no
    // setter and are unpublished, because they describe the tree as it stands at the moment.
    ClassBinding<DBTreeList>("TcxDBTreeList", "TcxCustomTreeList")
        .factory()
        .property("DataController", &DBTreeList::dataController)
        .property("RootValue", &DBTreeList::rootValue, &DBTreeList::setRootValue)
        .stored([](DBTreeList* t) { return !t->rootValue().isEmptyOrNull(); })
        .property("OptionsView", &DBTreeList::optionsView)
        .property("OptionsSelection", &DBTreeList::optionsSelection)
        .property("OptionsBehavior", &DBTreeList::optionsBehavior)
        .property("OptionsData", &DBTreeList::optionsData)
        .property("DragMode", &DBTreeList::dragMode, &DBTreeList::setDragMode)
        .type(enumType("TDragMode"))
        .defaultValue(0)
        .property("ColumnCount", &DBTreeList::columnCount)
        .unpublished()
        .indexed("Columns", &DBTreeList::column)
        .property("FocusedKey", &DBTreeList::focusedKey)
        .unpublished()
        .property("IsEditing", &DBTreeList::isEditing)
        .unpublished()
        .property("SelectionCount", &DBTreeList::selectionCount)
        .unpublished()
        .method("ShowEdit", &DBTreeList::showEdit)
        .method("HideEdit", &DBTreeList::hideEdit)
        .method("FullExpand", &DBTreeList::fullExpand)
        .method("FullCollapse", &DBTreeList::fullCollapse)
        .event("OnFocusedNodeChanged", "TcxTreeListFocusedNodeChangedEvent", eventSlot(&DBTreeList::OnFocusedNodeChanged))
        .event("OnBeginDragNode", "TcxDBTreeListBeginDragNodeEvent", eventSlot(&DBTreeList::OnBeginDragNode))
        .event("OnMoveTo", "TcxDBTreeListMoveToEvent", eventSlot(&DBTreeList::OnMoveTo));
}

void registerActions()
{
    // Base of the data-set actions, without a factory. BeforeExecuteAsk and AfterExecuteAsk carry
    // var Allow, so their handlers give an answer; AfterExecute is a plain notification and cannot
    // refuse anything.
    ClassBinding<DataSetAction>("TFIBCustomDataSetAction", "TAction")
        .property("DataSource", &DataSetAction::dataSource, &DataSetAction::setDataSource)
        .property("GridView", &DataSetAction::gridView, &DataSetAction::setGridView)
        .property("KeyField", &DataSetAction::keyField, &DataSetAction::setKeyField)
        .defaultValue(QString())
        .property("ParentField", &DataSetAction::parentField, &DataSetAction::setParentField)
        .defaultValue(QString())
        .property("ShowDialog", &DataSetAction::showDialog, &DataSetAction::setShowDialog)
        .defaultValue(false)
        .event("BeforeExecuteAsk", "TFIBActionAskEvent", eventSlot(&DataSetAction::BeforeExecuteAsk))
        .event("AfterExecuteAsk", "TFIBActionAskEvent", eventSlot(&DataSetAction::AfterExecuteAsk))
        .event("AfterExecute", "TNotifyEvent", eventSlot(&DataSetAction::AfterExecute));
    ClassBinding<DataSetAppendAction>("TFIBDataSetAppend", "TFIBCustomDataSetAction").factory();
    ClassBinding<DataSetEditAction>("TFIBDataSetEdit", "TFIBCustomDataSetAction").factory();
    // The default of ConfirmText has to be the same literal DataSetDeleteAction starts with, since
    // the two are compared when deciding whether to save the property. It is a fixed text and does
    // not come from gridText(), so it does not follow the interface language.
    ClassBinding<DataSetDeleteAction>("TFIBDataSetDelete", "TFIBCustomDataSetAction")
        .factory()
        .property("Confirm", &DataSetDeleteAction::confirm, &DataSetDeleteAction::setConfirm)
        .defaultValue(true)
        .property("ConfirmText", &DataSetDeleteAction::confirmText, &DataSetDeleteAction::setConfirmText)
        .defaultValue(QStringLiteral("Удалить выделенные записи?"));
    // Tests isEmpty(), where the tree list's RootValue tests isEmptyOrNull(): here a Null set on
    // purpose is a root value of its own and is saved, and just an unset one is left out.
    ClassBinding<DataSetAddRootAction>("TFIBDataSetAddRoot", "TFIBCustomDataSetAction")
        .factory()
        .property("RootValue", &DataSetAddRootAction::rootValue, &DataSetAddRootAction::setRootValue)
        .stored([](DataSetAddRootAction* a) { return !a->rootValue().isEmpty(); });
    // Has no RootValue, unlike the action above; KeyField and ParentField come from the base.
    ClassBinding<DataSetAddSubRootAction>("TFIBDataSetAddSubRoot", "TFIBCustomDataSetAction").factory();

    // Works on a pair, Master and Detail, and descends from TAction directly, so DataSource,
    // GridView and the ask events of the data-set actions are not available here.
    ClassBinding<MasterDetailAction>("TFIBCustomMasterDetailAction", "TAction")
        .property("Master", &MasterDetailAction::master, &MasterDetailAction::setMaster)
        .property("Detail", &MasterDetailAction::detail, &MasterDetailAction::setDetail);
    // Apply, cancel and print share the pair of properties and differ in their classes alone, so a
    // factory is enough for them.
    ClassBinding<MasterDetailApplyAction>("TFIBMasterDetailApply", "TFIBCustomMasterDetailAction").factory();
    ClassBinding<MasterDetailCancelAction>("TFIBMasterDetailCancel", "TFIBCustomMasterDetailAction").factory();
    ClassBinding<MasterDetailPrintAction>("TFIBMasterDetailPrint", "TFIBCustomMasterDetailAction").factory();
}

} // namespace

// The one entry point of the file; it may be called repeatedly, and calls after the first do
// nothing.
void registerDbClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a call that comes back here during registration returns at once. It
    // is a plain bool without a lock, so the first call has to be made from a single thread.
    done = true;
    // Called before the scope is opened, so the data classes are not registered under the scope of
    // this function.
    registerDataClasses();
    // Lives to the end of the function, so the registrations that follow fall under "db". It has
    // to be a named variable; a temporary would end on its own line.
    rtti::ModuleScope scope(QStringLiteral("db"));
    registerTypes();
    registerOptions();
    registerEditors();
    registerGrid();
    registerTreeList();
    registerActions();
    registerPrinting();
}

} // namespace vmo::db
