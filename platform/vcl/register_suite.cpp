// Script and stream registration of the grid suite's controls of this library: bars, the
// layout control, the navigation bar, the splitter that opens and closes, the page control
// with hidden tabs, the editors, the tree list, the property store and the component printer.

#include "platform/vcl/bars.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/period_edit.h"
#include "platform/vcl/printing/component_printer.h"
#include "platform/vcl/property_store.h"
#include "platform/vcl/tree_list.h"

namespace vmo::vcl {

using rtti::ClassBinding;

namespace {

// Names and signatures go in here as strings, and the binding functions below refer back to them
// by the same strings: enumType("TdxBarItemVisible") in registerBars, or "TcxEditButtonClickEvent"
// as the second argument of an event. A spelling that differs between the two places is not caught
// by the C++ compiler. TAlignment and TNotifyEvent are used by the bindings too but are not
// registered in this function.
void registerSuiteTypes()
{
    // The lists carry names without numbers, so position is all that ties a name to its value:
    // bsDefault is 0, bsChecked 1, bsDropDown 2. The C++ enumerators have to keep the same order,
    // because defaults further down pass them as plain integers, such as int(bsDefault). Putting a
    // new name in the middle shifts every value after it.
    registerEnum("TdxBarButtonStyle", { "bsDefault", "bsChecked", "bsDropDown" });
    registerEnum("TdxBarPaintStyle", { "psStandard", "psCaption", "psCaptionInMenu", "psCaptionGlyph" });
    registerEnum("TdxBarDockingStyle", { "dsNone", "dsLeft", "dsTop", "dsRight", "dsBottom" });
    registerEnum("TdxBarItemVisible", { "ivNever", "ivInCustomizing", "ivAlways" });
    registerEnum("TdxLayoutDirection", { "ldVertical", "ldHorizontal" });
    registerEnum("TcxSplitterState", { "ssOpened", "ssClosed" });
    registerEnum("TcxStorageType", { "stIniFile", "stRegistry", "stStream" });
    // The order differs from TdxBarDockingStyle, so numbers of the two enums cannot be exchanged.
    // Left is 1 in both, but top is 3 here and 2 there, right is 2 here and 3 there, and bottom is
    // 0 here and 4 there.
    registerEnum("TcxSplitterAlign", { "salBottom", "salLeft", "salRight", "salTop" });
    registerEnum("TcxEditButtonKind", { "bkEllipsis", "bkDown", "bkGlyph", "bkText" });
    registerEnum("TcxEditDropDownListStyle", { "lsEditList", "lsEditFixedList", "lsFixedList" });
    registerEnum("TcxDataSortOrder", { "soNone", "soAscending", "soDescending" });
    registerEnum("TcxTreeListImageIndexType", { "tlitImageIndex", "tlitSelectedIndex", "tlitStateIndex", "tlitOverlayIndex" });
    registerEnum("TPrinterOrientation", { "poPortrait", "poLandscape" });

    // An event type is a name plus its parameter list in Pascal syntax. A var parameter is passed
    // by reference, so it is the channel through which a handler sends an answer back; an event
    // without one can only inform.
    registerEventType("TcxEditButtonClickEvent", "Sender: TObject; AButtonIndex: Integer");
    // AllowResize is a var parameter, so the handler can refuse the resize by setting it to False.
    registerEventType("TcxSplitterCanResizeEvent", "Sender: TObject; var AllowResize: Boolean");
    registerEventType("TdxNavBarGroupEvent", "Sender: TObject; AGroup: TdxNavBarGroup");
    // The handler gives its verdict on the two nodes through ACompare, since a Pascal event
    // procedure has no return value.
    registerEventType("TcxTreeListCompareEvent",
                      "Sender: TcxCustomTreeList; ANode1, ANode2: TcxTreeListNode; var ACompare: Integer");
    // One event serves four kinds of image. AIndexType tells the handler which one is wanted,
    // using the enum registered above, and the index goes back through AIndex.
    registerEventType("TcxTreeListGetNodeImageIndexEvent",
                      "Sender: TcxCustomTreeList; ANode: TcxTreeListNode; AIndexType: TcxTreeListImageIndexType; var AIndex: Integer");
    // Shared by OnExpanding and OnCollapsing of the tree list, so a change to this signature
    // affects handlers of both.
    registerEventType("TcxTreeListExpandingEvent", "Sender: TcxCustomTreeList; ANode: TcxTreeListNode; var Allow: Boolean");
    // Shared by OnExpanded and OnCollapsed. It has no var parameter, unlike the expanding type, so
    // a handler learns of the change but cannot veto it.
    registerEventType("TcxTreeListNodeChangedEvent", "Sender: TcxCustomTreeList; ANode: TcxTreeListNode");
    registerEventType("TcxTreeListEditingEvent", "Sender: TcxCustomTreeList; AColumn: TcxTreeListColumn; var Allow: Boolean");
    // Two answers come back: AText may be rewritten by the handler, and AAccept says whether the
    // text is taken.
    registerEventType("TcxTreeListEditValidateEvent",
                      "Sender: TcxCustomTreeList; AColumn: TcxTreeListColumn; var AText: String; var AAccept: Boolean");
    registerEventType("TcxTreeListColumnChangedEvent", "Sender: TcxCustomTreeList; AColumn: TcxTreeListColumn");
    // Both nodes are declared as TObject, not as TcxTreeListNode, so a Pascal handler needs a cast
    // before it can use node members.
    registerEventType("TcxTreeListFocusedNodeChangedEvent", "Sender: TcxCustomTreeList; APrevFocusedNode, AFocusedNode: TObject");
    registerEventType("TdxReportLinkEvent", "Sender: TObject; AReportLink: TBasedxReportLink");
}

// Each class names its parent by string. TdxBarItem is bound before the four item classes that
// derive from it, and a new item class belongs after it as well. Parents such as TComponent,
// TCollectionItem and TWinControl are only named here, not registered.
void registerBars()
{
    // BeginGroup and Visible belong to the link, not to the item it points to. Visible is a plain
    // Boolean here, while TdxBarItem has a property of the same name that takes the three values
    // of TdxBarItemVisible.
    ClassBinding<BarItemLink>("TdxBarItemLink", "TCollectionItem")
        .factory()
        .property("Item", &BarItemLink::item, &BarItemLink::setItem)
        .property("BeginGroup", &BarItemLink::beginGroup, &BarItemLink::setBeginGroup)
        .defaultValue(false)
        .property("Visible", &BarItemLink::visible, &BarItemLink::setVisible)
        .defaultValue(true);
    // There is no factory() call, unlike on the four descendants, which are the classes meant to
    // be created by name. Caption, Enabled, Hint, ImageIndex and Visible are stored only while no
    // Action is set, since in the VCL a linked action supplies such values and a saved copy would
    // compete with it. An item with its own caption and no action keeps the caption in the stream;
    // once an action is assigned, these five drop out. Category and Description do not depend on
    // the action and use ordinary defaults.
    ClassBinding<BarItem>("TdxBarItem", "TComponent")
        .property("Action", &BarItem::action, &BarItem::setAction)
        .property("BarManager", &BarItem::barManager, &BarItem::setBarManager)
        .property("Caption", &BarItem::caption, &BarItem::setCaption)
        .stored([](BarItem* i) { return !i->action(); })
        .property("Category", &BarItem::category, &BarItem::setCategory)
        .defaultValue(0)
        .property("Description", &BarItem::description, &BarItem::setDescription)
        .defaultValue(QString())
        .property("Enabled", &BarItem::isEnabled, &BarItem::setEnabled)
        .stored([](BarItem* i) { return !i->action(); })
        .property("Hint", &BarItem::hint, &BarItem::setHint)
        .stored([](BarItem* i) { return !i->action(); })
        .property("ImageIndex", &BarItem::imageIndex, &BarItem::setImageIndex)
        .stored([](BarItem* i) { return !i->action(); })
        .property("Visible", &BarItem::visibleMode, &BarItem::setVisibleMode)
        .type(enumType("TdxBarItemVisible"))
        .stored([](BarItem* i) { return !i->action(); })
        .method("Click", &BarItem::click)
        .event("OnClick", "TNotifyEvent", eventSlot(&BarItem::OnClick));
    // Both enum properties pair type(), which ties the number to its registered names, with a
    // default given as int. These modifiers act on the property just before them in the chain, so
    // a property inserted between a property and its modifiers would take them over.
    ClassBinding<BarButton>("TdxBarButton", "TdxBarItem")
        .factory()
        .property("AllowAllUp", &BarButton::allowAllUp, &BarButton::setAllowAllUp)
        .defaultValue(false)
        .property("ButtonStyle", &BarButton::buttonStyle, &BarButton::setButtonStyle)
        .type(enumType("TdxBarButtonStyle"))
        .defaultValue(int(bsDefault))
        .property("Down", &BarButton::down, &BarButton::setDown)
        .defaultValue(false)
        .property("GroupIndex", &BarButton::groupIndex, &BarButton::setGroupIndex)
        .defaultValue(0)
        .property("PaintStyle", &BarButton::paintStyle, &BarButton::setPaintStyle)
        .type(enumType("TdxBarPaintStyle"))
        .defaultValue(int(psStandard));
    // Writing ItemLinks calls assign on the collection the sub item already has. The collection
    // object therefore stays the same and the pointer passed in is not put in its place. The
    // collections of TdxBar, TdxBarManager, TdxNavBar and TcxPropertiesStore are written in the
    // same way.
    ClassBinding<BarSubItem>("TdxBarSubItem", "TdxBarItem")
        .factory()
        .property("ItemLinks", &BarSubItem::itemLinks, [](BarSubItem* s, Collection* c) { s->itemLinks()->assign(c); })
        .event("OnPopup", "TNotifyEvent", eventSlot(&BarSubItem::OnPopup));
    ClassBinding<BarSeparator>("TdxBarSeparator", "TdxBarItem")
        .factory()
        .property("ShowCaption", &BarSeparator::showCaption, &BarSeparator::setShowCaption)
        .defaultValue(true);
    // Text is unpublished, so script can read and write it but it is not streamed; the saved form
    // of a combo rests on Items and ItemIndex. The default of -1 for ItemIndex is the usual VCL
    // value for no selection, as 0 would already mean the first entry.
    ClassBinding<BarCombo>("TdxBarCombo", "TdxBarItem")
        .factory()
        .property("Items", &BarCombo::items, &BarCombo::setItems)
        .property("ItemIndex", &BarCombo::itemIndex, &BarCombo::setItemIndex)
        .defaultValue(-1)
        .property("Text", &BarCombo::text, &BarCombo::setText)
        .unpublished()
        .property("Width", &BarCombo::width, &BarCombo::setWidth)
        .defaultValue(100)
        .property("ShowCaption", &BarCombo::showCaption, &BarCombo::setShowCaption)
        .defaultValue(true)
        .event("OnChange", "TNotifyEvent", eventSlot(&BarCombo::OnChange));
    // Most settings here have defaults, so a stream needs to hold only what differs from them: a
    // bar left at row 0, visible and closable writes none of those three. DockControl is an object
    // reference and has no default.
    ClassBinding<Bar>("TdxBar", "TCollectionItem")
        .factory()
        .property("Caption", &Bar::caption, &Bar::setCaption)
        .defaultValue(QString())
        .property("DockControl", &Bar::dockControl, &Bar::setDockControl)
        .property("DockingStyle", &Bar::dockingStyle, &Bar::setDockingStyle)
        .type(enumType("TdxBarDockingStyle"))
        .defaultValue(int(dsNone))
        .property("FloatLeft", &Bar::floatLeft, &Bar::setFloatLeft)
        .defaultValue(0)
        .property("FloatTop", &Bar::floatTop, &Bar::setFloatTop)
        .defaultValue(0)
        .property("Row", &Bar::row, &Bar::setRow)
        .defaultValue(0)
        .property("Visible", &Bar::visible, &Bar::setVisible)
        .defaultValue(true)
        .property("AllowClose", &Bar::allowClose, &Bar::setAllowClose)
        .defaultValue(true)
        .property("WholeRow", &Bar::wholeRow, &Bar::setWholeRow)
        .defaultValue(false)
        .property("ItemLinks", &Bar::itemLinks, [](Bar* b, Collection* c) { b->itemLinks()->assign(c); });
    // Bars is filled in place through assign, while Categories and Images go through setters of
    // the manager itself.
    ClassBinding<BarManager>("TdxBarManager", "TComponent")
        .factory()
        .property("Bars", &BarManager::bars, [](BarManager* m, Collection* c) { m->bars()->assign(c); })
        .property("Categories", &BarManager::categories, &BarManager::setCategories)
        .property("Images", &BarManager::images, &BarManager::setImages)
        .method("BarByCaption", &BarManager::barByCaption);
    // Only creation by name is added; the properties of the dock control are the ones inherited
    // through TWinControl.
    ClassBinding<BarDockControl>("TdxBarDockControl", "TWinControl").factory();
}

// The common base TdxCustomLayoutItem comes first, because both TdxLayoutGroup and TdxLayoutItem
// name it as their parent and take Caption, ShowCaption, Visible, Parent and Index from it.
void registerLayout()
{
    // Parent and Index describe the place of an element in the tree and are kept out of the
    // stream. Index has a getter only, so script moves an element to another group by writing
    // Parent and cannot write its position here. The base has no factory(); its two descendants
    // have one.
    ClassBinding<LayoutElement>("TdxCustomLayoutItem", "TComponent")
        .property("Caption", &LayoutElement::caption, &LayoutElement::setCaption)
        .defaultValue(QString())
        .property("ShowCaption", &LayoutElement::showCaption, &LayoutElement::setShowCaption)
        .defaultValue(true)
        .property("Visible", &LayoutElement::visible, &LayoutElement::setVisible)
        .defaultValue(true)
        .property("Parent", &LayoutElement::parentGroup, &LayoutElement::setParentGroup)
        .unpublished()
        .property("Index", &LayoutElement::index)
        .unpublished();
    // Items is given only a reader, so script can walk the children from 0 to Count - 1 but cannot
    // replace one by index. Children change group through the Parent property of the element.
    ClassBinding<LayoutGroup>("TdxLayoutGroup", "TdxCustomLayoutItem")
        .factory()
        .property("LayoutDirection", &LayoutGroup::layoutDirection, &LayoutGroup::setLayoutDirection)
        .type(enumType("TdxLayoutDirection"))
        .defaultValue(int(ldVertical))
        .property("Hidden", &LayoutGroup::hidden, &LayoutGroup::setHidden)
        .defaultValue(false)
        .property("Count", &LayoutGroup::count)
        .indexed("Items", &LayoutGroup::element);
    ClassBinding<LayoutItem>("TdxLayoutItem", "TdxCustomLayoutItem")
        .factory()
        .property("Control", &LayoutItem::control, &LayoutItem::setControl);
    // Count and Items repeat the pair found on TdxLayoutGroup, so script code can start at the
    // control and go down through the groups with the same two names.
    ClassBinding<LayoutControl>("TdxLayoutControl", "TWinControl")
        .factory()
        .property("Count", &LayoutControl::count)
        .indexed("Items", &LayoutControl::element)
        .method("Rebuild", &LayoutControl::rebuild);

    // Expanded and Visible both default to True, so a stream mentions them only for groups that
    // are collapsed or hidden.
    ClassBinding<NavBarGroup>("TdxNavBarGroup", "TCollectionItem")
        .factory()
        .property("Caption", &NavBarGroup::caption, &NavBarGroup::setCaption)
        .defaultValue(QString())
        .property("Expanded", &NavBarGroup::expanded, &NavBarGroup::setExpanded)
        .defaultValue(true)
        .property("Visible", &NavBarGroup::visible, &NavBarGroup::setVisible)
        .defaultValue(true);
    // ActiveGroupIndex defaults to -1, which is not a position in Groups; 0 would already name the
    // first group. OnGroupClick uses the signature that also hands over the group, so a handler
    // need not look it up by index.
    ClassBinding<NavBar>("TdxNavBar", "TWinControl")
        .factory()
        .property("Groups", &NavBar::groups, [](NavBar* n, Collection* c) { n->groups()->assign(c); })
        .property("ActiveGroupIndex", &NavBar::activeGroupIndex, &NavBar::setActiveGroupIndex)
        .defaultValue(-1)
        .event("OnGroupClick", "TdxNavBarGroupEvent", eventSlot(&NavBar::OnGroupClick));

    // The splitter adds to what TSplitter already binds. AlignSplitter has no default value,
    // unlike State, which counts as default while it is ssOpened. OnCanResize can refuse through
    // its var parameter, whereas OnAfterOpen and OnAfterClose are plain notifications that carry
    // nothing but the sender.
    ClassBinding<CxSplitter>("TcxSplitter", "TSplitter")
        .factory()
        .property("AlignSplitter", &CxSplitter::alignSplitter, &CxSplitter::setAlignSplitter)
        .type(enumType("TcxSplitterAlign"))
        .property("Control", &CxSplitter::control, &CxSplitter::setControl)
        .property("HotZoneClassName", &CxSplitter::hotZoneClassName, &CxSplitter::setHotZoneClassName)
        .defaultValue(QString())
        .property("AllowHotZoneDrag", &CxSplitter::allowHotZoneDrag, &CxSplitter::setAllowHotZoneDrag)
        .defaultValue(true)
        .property("State", &CxSplitter::state, &CxSplitter::setState)
        .type(enumType("TcxSplitterState"))
        .defaultValue(int(ssOpened))
        .method("OpenSplitter", &CxSplitter::openSplitter)
        .method("CloseSplitter", &CxSplitter::closeSplitter)
        .event("OnCanResize", "TcxSplitterCanResizeEvent", eventSlot(&CxSplitter::OnCanResize))
        .event("OnAfterOpen", "TNotifyEvent", eventSlot(&CxSplitter::OnAfterOpen))
        .event("OnAfterClose", "TNotifyEvent", eventSlot(&CxSplitter::OnAfterClose));

    // HideTabs is the one property added here; pages and the active page have to come from the
    // TPageControl binding.
    ClassBinding<CxPageControl>("TcxPageControl", "TPageControl")
        .factory()
        .property("HideTabs", &CxPageControl::hideTabs, &CxPageControl::setHideTabs)
        .defaultValue(false);
    ClassBinding<CxTabSheet>("TcxTabSheet", "TTabSheet").factory();
}

// Editor settings live in separate properties objects, so those classes are bound before the
// controls that expose them through Properties.
void registerEditors()
{
    ClassBinding<EditButton>("TcxEditButton", "TCollectionItem")
        .factory()
        .property("Caption", &EditButton::caption, &EditButton::setCaption)
        .defaultValue(QString())
        .property("Default", &EditButton::isDefault, &EditButton::setDefault)
        .defaultValue(false)
        .property("Hint", &EditButton::hint, &EditButton::setHint)
        .defaultValue(QString())
        .property("Kind", &EditButton::kind, &EditButton::setKind)
        .type(enumType("TcxEditButtonKind"))
        .defaultValue(int(bkEllipsis))
        .property("Visible", &EditButton::visible, &EditButton::setVisible)
        .defaultValue(true);
    // This class and its two descendants have no factory(), since script reaches them through the
    // Properties of an editor and does not create them. MaxLength, ReadOnly and OnChange are bound
    // once here and inherited by the button and combo box variants.
    ClassBinding<TextEditProperties>("TcxTextEditProperties", "TPersistent")
        .property("MaxLength", &TextEditProperties::maxLength, &TextEditProperties::setMaxLength)
        .defaultValue(0)
        .property("ReadOnly", &TextEditProperties::readOnly, &TextEditProperties::setReadOnly)
        .defaultValue(false)
        .event("OnChange", "TNotifyEvent", eventSlot(&TextEditProperties::OnChange));
    ClassBinding<ButtonEditProperties>("TcxButtonEditProperties", "TcxTextEditProperties")
        .property("Buttons", &ButtonEditProperties::buttons, &ButtonEditProperties::setButtons)
        .property("ClickKey", &ButtonEditProperties::clickKey, &ButtonEditProperties::setClickKey)
        .defaultValue(true)
        .event("OnButtonClick", "TcxEditButtonClickEvent", eventSlot(&ButtonEditProperties::OnButtonClick));
    // DropDownRows has a default of 8, so a combo box saved without that entry must come up with 8
    // in the C++ class too; the two values have to be changed together. The same holds for every
    // default in these bindings.
    ClassBinding<ComboBoxProperties>("TcxComboBoxProperties", "TcxTextEditProperties")
        .property("Items", &ComboBoxProperties::items, &ComboBoxProperties::setItems)
        .property("DropDownListStyle", &ComboBoxProperties::dropDownListStyle, &ComboBoxProperties::setDropDownListStyle)
        .type(enumType("TcxEditDropDownListStyle"))
        .defaultValue(int(lsEditList))
        .property("DropDownRows", &ComboBoxProperties::dropDownRows, &ComboBoxProperties::setDropDownRows)
        .defaultValue(8)
        .property("Sorted", &ComboBoxProperties::sorted, &ComboBoxProperties::setSorted)
        .defaultValue(false);

    // Properties has a getter only: script can change the settings inside the object but cannot
    // swap the object for another. Of the two ways to the content, Text is published and EditValue
    // is not, so the content is streamed once.
    ClassBinding<CxTextEdit>("TcxTextEdit", "TWinControl")
        .factory()
        .property("Properties", &CxTextEdit::properties)
        .property("Text", &CxTextEdit::text, &CxTextEdit::setText)
        .property("EditValue", &CxTextEdit::editValue, &CxTextEdit::setEditValue)
        .unpublished()
        .method("SelectAll", &CxTextEdit::selectAll)
        .method("Clear", &CxTextEdit::clear);
    // Properties is not bound again here but inherited from TcxTextEdit, so the button settings
    // are reached through whatever CxTextEdit::properties returns for this control.
    ClassBinding<ButtonEdit>("TcxButtonEdit", "TcxTextEdit")
        .factory()
        .method("ClickButton", &ButtonEdit::clickButton);
    // The parent is TWinControl and not TcxTextEdit, which is why Properties, Text and EditValue
    // are bound again and why SelectAll and Clear are not available on a combo box through this
    // binding.
    ClassBinding<CxComboBox>("TcxComboBox", "TWinControl")
        .factory()
        .property("Properties", &CxComboBox::properties)
        .property("Text", &CxComboBox::text, &CxComboBox::setText)
        .property("ItemIndex", &CxComboBox::itemIndex, &CxComboBox::setItemIndex)
        .defaultValue(-1)
        .property("EditValue", &CxComboBox::editValue, &CxComboBox::setEditValue)
        .unpublished();
    // Dates go in and out as date values; a value that is no date leaves the period as it is.
    auto dateOf = [](const Variant& v) { return v.isEmptyOrNull() ? QDate() : v.toDateTime().date(); };
    // The way back to script: an invalid QDate becomes Null, the counterpart of dateOf turning
    // empty or Null into an invalid QDate. The time of day does not survive a round trip. A value
    // for 14:30 is cut to its date on the way in and read back as the start of that day, which is
    // midnight local time unless a clock change skips it.
    auto dateValue = [](const QDate& d) { return d.isValid() ? Variant::fromDateTime(d.startOfDay()) : Variant::null(); };
    // The lambdas capture dateOf and dateValue by copy because both are locals of registerEditors
    // and are gone when it returns, while the accessors run later. Capturing by reference would
    // leave them dangling. Each date can be set as a property or through SetDate1 and SetDate2,
    // and both routes use the same conversion. Dates and Text are unpublished, so the chosen
    // period is not streamed, and Text is read-only.
    ClassBinding<PeriodEdit>("TcxPeriodEdit", "TWinControl")
        .factory()
        .property("Properties", &PeriodEdit::properties)
        .property("Date1", [dateValue](PeriodEdit* e) { return dateValue(e->date1()); },
                  [dateOf](PeriodEdit* e, const Variant& v) { e->SetDate1(dateOf(v)); })
        .unpublished()
        .property("Date2", [dateValue](PeriodEdit* e) { return dateValue(e->date2()); },
                  [dateOf](PeriodEdit* e, const Variant& v) { e->SetDate2(dateOf(v)); })
        .unpublished()
        .property("Text", &PeriodEdit::text)
        .unpublished()
        .method("SetDate1", [dateOf](PeriodEdit* e, const Variant& v) { e->SetDate1(dateOf(v)); })
        .method("SetDate2", [dateOf](PeriodEdit* e, const Variant& v) { e->SetDate2(dateOf(v)); })
        .method("Choose", &PeriodEdit::choose);
}

// The helper objects for captions and options come before the column and the tree that expose
// them, and TcxCustomTreeList is registered just before TcxTreeList, which names it as parent.
void registerTreeList()
{
    // The caption keeps its values in public fields, so lambdas stand in for getters and setters.
    // Both setters call notify, which is how a change made from script or a stream gets reported;
    // code that writes the fields directly has to call it as well.
    ClassBinding<TreeListCaption>("TcxTreeListCaption", "TPersistent")
        .property("Text", [](TreeListCaption* c) { return c->text; },
                  [](TreeListCaption* c, const QString& v) {
                      c->text = v;
                      // This has to follow the assignment, so that whoever reacts to it reads the
                      // new text. It also runs when the text is unchanged.
                      c->notify();
                  })
        .defaultValue(QString())
        .property("AlignHorz", [](TreeListCaption* c) { return c->alignHorz; },
                  [](TreeListCaption* c, int v) {
                      c->alignHorz = v;
                      // Same order as for Text: the field is set first, then the change is
                      // reported.
                      c->notify();
                  })
        .type(enumType("TAlignment"))
        .defaultValue(0);
    // In contrast to the caption, these setters only write the field and report nothing, so a new
    // value counts from the next time the flag is read.
    ClassBinding<TreeListColumnOptions>("TcxTreeListColumnOptions", "TPersistent")
        .property("Editing", [](TreeListColumnOptions* o) { return o->editing; }, [](TreeListColumnOptions* o, bool v) { o->editing = v; })
        .defaultValue(true)
        .property("Sorting", [](TreeListColumnOptions* o) { return o->sorting; }, [](TreeListColumnOptions* o, bool v) { o->sorting = v; })
        .defaultValue(true)
        .property("Focusing", [](TreeListColumnOptions* o) { return o->focusing; }, [](TreeListColumnOptions* o, bool v) { o->focusing = v; })
        .defaultValue(true);
    // Caption and Options are objects with getters only, so script writes Column.Caption.Text and
    // not Column.Caption. ItemIndex and TreeList describe where the column sits and are
    // unpublished; TreeList can be written, ItemIndex cannot.
    ClassBinding<TreeListColumn>("TcxTreeListColumn", "TComponent")
        .factory()
        .property("Caption", &TreeListColumn::caption)
        .property("Options", &TreeListColumn::options)
        .property("Visible", &TreeListColumn::visible, &TreeListColumn::setVisible)
        .defaultValue(true)
        .property("Width", &TreeListColumn::width, &TreeListColumn::setWidth)
        .defaultValue(100)
        .property("SortOrder", &TreeListColumn::sortOrder, &TreeListColumn::setSortOrder)
        .type(enumType("TcxDataSortOrder"))
        .defaultValue(int(soNone))
        .property("Alignment", &TreeListColumn::alignment, &TreeListColumn::setAlignment)
        .type(enumType("TAlignment"))
        .defaultValue(0)
        .property("ItemIndex", &TreeListColumn::itemIndex)
        .unpublished()
        .property("TreeList", &TreeListColumn::treeList, &TreeListColumn::setTreeList)
        .unpublished();
    // Nodes have no factory(), since they come from calls such as AddChild on a node or Add on the
    // tree. isDefault() applies to Items, so in Pascal Node[2] means Node.Items[2]. Parent, Count,
    // Level and Index are read-only and follow from the place in the tree. Delete is bound to
    // remove because delete is a reserved word in C++.
    ClassBinding<TreeListNode>("TcxTreeListNode", "TPersistent")
        .indexed("Texts", &TreeListNode::text, &TreeListNode::setText)
        .indexed("Values", &TreeListNode::value, &TreeListNode::setValue)
        .property("Data", &TreeListNode::data, &TreeListNode::setData)
        .property("ImageIndex", &TreeListNode::imageIndex, &TreeListNode::setImageIndex)
        .property("SelectedIndex", &TreeListNode::selectedIndex, &TreeListNode::setSelectedIndex)
        .property("HasChildren", &TreeListNode::hasChildren, &TreeListNode::setHasChildren)
        .property("Expanded", &TreeListNode::expanded, &TreeListNode::setExpanded)
        .property("Focused", &TreeListNode::focused, &TreeListNode::setFocused)
        .property("Selected", &TreeListNode::selected, &TreeListNode::setSelected)
        .property("Parent", &TreeListNode::parentNode)
        .property("Count", &TreeListNode::count)
        .indexed("Items", &TreeListNode::item)
        .isDefault()
        .property("Level", &TreeListNode::level)
        .property("Index", &TreeListNode::index)
        .method("AddChild", &TreeListNode::addChild)
        .method("AddChildFirst", &TreeListNode::addChildFirst)
        .method("GetFirstChild", &TreeListNode::getFirstChild)
        .method("GetNextSibling", &TreeListNode::getNextSibling)
        .method("GetPrevSibling", &TreeListNode::getPrevSibling)
        .method("Expand", &TreeListNode::expand)
        .method("Collapse", &TreeListNode::collapse)
        .method("DeleteChildren", &TreeListNode::deleteChildren)
        .method("Delete", &TreeListNode::remove);
    // The binding is kept in a named variable instead of one chain because flagProperty takes it
    // as an argument. All seven flags sit in this one class.
    ClassBinding<TreeListOptions> options("TcxTreeListOptions", "TPersistent");
    // The last argument is the default of the flag, so it has to agree with the initial value in
    // TreeListOptions. Four flags start as True, while ColumnAutoWidth, MultiSelect and IncSearch
    // start as False.
    flagProperty(options, "Headers", &TreeListOptions::headers, true);
    flagProperty(options, "ShowRoot", &TreeListOptions::showRoot, true);
    flagProperty(options, "ColumnAutoWidth", &TreeListOptions::columnAutoWidth, false);
    flagProperty(options, "MultiSelect", &TreeListOptions::multiSelect, false);
    flagProperty(options, "Editing", &TreeListOptions::editing, true);
    flagProperty(options, "Sorting", &TreeListOptions::sorting, true);
    flagProperty(options, "IncSearch", &TreeListOptions::incSearch, false);
    // This name has no ClassBinding of its own, so it goes straight to the registry. It is needed
    // as the parent of TcxTreeList and as the Sender type in the tree list event signatures above.
    rtti::Registry::instance().registerClass(QStringLiteral("TcxCustomTreeList"), QStringLiteral("TWinControl"), nullptr, nullptr);
    // Counts, focused node and editing state are unpublished because they describe the running
    // control, not its design. OnExpanding and OnCollapsing come with a var Allow and can stop the
    // action; OnExpanded and OnCollapsed only report it. ShowEdit has no parameter on the script
    // side, and its lambda passes 0 to showEdit each time. As usual in the VCL, every BeginUpdate
    // needs its EndUpdate, so script should put the latter in a finally block.
    ClassBinding<TreeList>("TcxTreeList", "TcxCustomTreeList")
        .factory()
        .property("Images", &TreeList::images, &TreeList::setImages)
        .property("OptionsView", &TreeList::optionsView)
        .property("OptionsSelection", &TreeList::optionsSelection)
        .property("OptionsData", &TreeList::optionsData)
        .property("OptionsBehavior", &TreeList::optionsBehavior)
        .property("ColumnCount", &TreeList::columnCount)
        .unpublished()
        .indexed("Columns", &TreeList::column)
        .property("Count", &TreeList::count)
        .unpublished()
        .indexed("Items", &TreeList::item)
        .property("AbsoluteCount", &TreeList::absoluteCount)
        .unpublished()
        .property("FocusedNode", &TreeList::focusedNode, &TreeList::setFocusedNode)
        .unpublished()
        .property("SelectionCount", &TreeList::selectionCount)
        .unpublished()
        .indexed("Selections", &TreeList::selection)
        .property("IsEditing", &TreeList::isEditing)
        .unpublished()
        .method("Add", &TreeList::add)
        .method("AddChild", &TreeList::addChild)
        .method("Clear", &TreeList::clear)
        .method("CreateColumn", &TreeList::createColumn)
        .method("FullExpand", &TreeList::fullExpand)
        .method("FullCollapse", &TreeList::fullCollapse)
        .method("BeginUpdate", &TreeList::beginUpdate)
        .method("EndUpdate", &TreeList::endUpdate)
        .method("ShowEdit", [](TreeList* t) { t->showEdit(0); })
        .event("OnCompare", "TcxTreeListCompareEvent", eventSlot(&TreeList::OnCompare))
        .event("OnGetNodeImageIndex", "TcxTreeListGetNodeImageIndexEvent", eventSlot(&TreeList::OnGetNodeImageIndex))
        .event("OnExpanding", "TcxTreeListExpandingEvent", eventSlot(&TreeList::OnExpanding))
        .event("OnCollapsing", "TcxTreeListExpandingEvent", eventSlot(&TreeList::OnCollapsing))
        .event("OnExpanded", "TcxTreeListNodeChangedEvent", eventSlot(&TreeList::OnExpanded))
        .event("OnCollapsed", "TcxTreeListNodeChangedEvent", eventSlot(&TreeList::OnCollapsed))
        .event("OnEditing", "TcxTreeListEditingEvent", eventSlot(&TreeList::OnEditing))
        .event("OnEditValidate", "TcxTreeListEditValidateEvent", eventSlot(&TreeList::OnEditValidate))
        .event("OnEdited", "TcxTreeListColumnChangedEvent", eventSlot(&TreeList::OnEdited))
        .event("OnFocusedNodeChanged", "TcxTreeListFocusedNodeChangedEvent", eventSlot(&TreeList::OnFocusedNodeChanged))
        .event("OnChange", "TNotifyEvent", eventSlot(&TreeList::OnChange));
}

// The collection item and the helper objects are bound before the components that use them:
// TcxPropertiesStoreComponent before the store, the title and page before the report link, and the
// link before the printer.
void registerStoreAndPrinter()
{
    // Each entry pairs one component with the list of its properties to keep, so a store covers
    // several components by holding several entries.
    ClassBinding<PropertiesStoreComponent>("TcxPropertiesStoreComponent", "TCollectionItem")
        .factory()
        .property("Component", &PropertiesStoreComponent::component, &PropertiesStoreComponent::setComponent)
        .property("Properties", &PropertiesStoreComponent::properties, &PropertiesStoreComponent::setProperties);
    // StoreTo and RestoreFrom are wrapped in lambdas that call the C++ methods without arguments
    // and return nothing, so script cannot pass options or test a result. Active defaults to True
    // and StorageType to stIniFile, so a stream names them only when they differ.
    ClassBinding<PropertiesStore>("TcxPropertiesStore", "TComponent")
        .factory()
        .property("Active", &PropertiesStore::active, &PropertiesStore::setActive)
        .defaultValue(true)
        .property("Components", &PropertiesStore::components, [](PropertiesStore* p, Collection* c) { p->components()->assign(c); })
        .property("StorageName", &PropertiesStore::storageName, &PropertiesStore::setStorageName)
        .defaultValue(QString())
        .property("StorageType", &PropertiesStore::storageType, &PropertiesStore::setStorageType)
        .type(enumType("TcxStorageType"))
        .defaultValue(int(stIniFile))
        .method("StoreTo", [](PropertiesStore* p) { p->storeTo(); })
        .method("RestoreFrom", [](PropertiesStore* p) { p->restoreFrom(); });

    // Mode is bound as a bare integer with no enum names. Its default is 1 and not 0, so a title
    // with mode 0 does get written to the stream.
    ClassBinding<ReportTitle>("TdxReportTitle", "TPersistent")
        .property("Text", [](ReportTitle* t) { return t->text; }, [](ReportTitle* t, const QString& v) { t->text = v; })
        .defaultValue(QString())
        .property("Mode", [](ReportTitle* t) { return t->mode; }, [](ReportTitle* t, int v) { t->mode = v; })
        .defaultValue(1);
    // The setters write the fields directly with no notification, so page settings have to be in
    // place before Preview or Print is called.
    ClassBinding<PrinterPage>("TdxPrinterPage", "TPersistent")
        .property("Orientation", [](PrinterPage* p) { return p->orientation; }, [](PrinterPage* p, int v) { p->orientation = v; })
        .type(enumType("TPrinterOrientation"))
        .defaultValue(int(poPortrait))
        .property("PageHeader", [](PrinterPage* p) { return p->pageHeader; }, [](PrinterPage* p, const QString& v) { p->pageHeader = v; })
        .defaultValue(QString())
        .property("PageFooter", [](PrinterPage* p) { return p->pageFooter; }, [](PrinterPage* p, const QString& v) { p->pageFooter = v; })
        .defaultValue(QString());
    // No factory() is given for this base class. ReportTitle and PrinterPage are read-only object
    // properties, changed through their own members, as in Link.PrinterPage.PageHeader.
    // ComponentPrinter is unpublished, so the tie to the printer is not saved with the link.
    ClassBinding<ReportLink>("TBasedxReportLink", "TComponent")
        .property("Component", &ReportLink::component, &ReportLink::setComponent)
        .property("ComponentPrinter", &ReportLink::componentPrinter, &ReportLink::setComponentPrinter)
        .unpublished()
        .property("Caption", &ReportLink::caption, &ReportLink::setCaption)
        .defaultValue(QString())
        .property("ReportTitle", &ReportLink::reportTitle)
        .property("PrinterPage", &ReportLink::printerPage)
        .method("Preview", [](ReportLink* l) { return l->preview(); })
        .method("Print", &ReportLink::print)
        .method("ExportToPDF", &ReportLink::exportToPdf);
    // ReportLink is an indexed reader over the links, used with LinkCount, so valid positions run
    // from 0 to LinkCount - 1. Preview and Print each take one argument that optional(1) lets the
    // caller leave out, so both Preview and Preview(True) can be written in script.
    ClassBinding<ComponentPrinter>("TdxComponentPrinter", "TComponent")
        .factory()
        .property("CurrentLink", &ComponentPrinter::currentLink, &ComponentPrinter::setCurrentLink)
        .property("LinkCount", &ComponentPrinter::linkCount)
        .unpublished()
        .indexed("ReportLink", &ComponentPrinter::link)
        .method("Preview", [](ComponentPrinter* p, bool modal) {
            // The parameter stays in the signature so that Pascal calls that pass it still match;
            // True and False lead to the same call.
            Q_UNUSED(modal); // the preview is modal on this platform
            return p->preview();
        })
        .optional(1)
        .method("Print", [](ComponentPrinter* p, bool showDialog) { return p->print(showDialog); })
        .optional(1)
        .event("OnBeforePreview", "TdxReportLinkEvent", eventSlot(&ComponentPrinter::OnBeforePreview))
        .event("OnAfterPreview", "TdxReportLinkEvent", eventSlot(&ComponentPrinter::OnAfterPreview));
}

} // namespace

// This is the one entry point; the helpers above are local to this file. Types must go first,
// because the binding functions call enumType while they build their chains. The controls also
// build on names they do not register themselves, such as TWinControl, TSplitter, TPageControl and
// the enum TAlignment, so those belong to an earlier step of start-up.
void registerSuiteControls()
{
    registerSuiteTypes();
    registerBars();
    registerLayout();
    registerEditors();
    registerTreeList();
    registerStoreAndPrinter();
}

} // namespace vmo::vcl
