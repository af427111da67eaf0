// Script and stream registration of the standard and common controls.

#include "platform/vcl/binding_types.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/listctrls.h"
#include "platform/vcl/stdctrls.h"

namespace vmo::vcl {

using rtti::ClassBinding;

namespace {

// True while the control has no action. Bindings pass it to stored() for captions and image
// indexes, which an action supplies to its controls in the VCL model, so a separately stored copy
// could disagree with the action. It is a template so that each binding can name an instance for
// its own class.
template <class C>
bool noAction(C* c)
{
    return !c->action();
}

// Registers the type names that the bindings later ask for through enumType, setType and the event
// type strings. Both sides are plain strings, so the compiler does not notice when a name is
// changed on one side only.
void registerControlTypes()
{
    // Only names are passed, no numbers, so the place in the list is all that can give a name its
    // value: tlTop 0, tlCenter 1, tlBottom 2. Inserting a name in the middle would shift those
    // after it away from the values the C++ controls use. The same holds for the lists below.
    registerEnum("TTextLayout", { "tlTop", "tlCenter", "tlBottom" });
    registerEnum("TEditCharCase", { "ecNormal", "ecUpperCase", "ecLowerCase" });
    registerEnum("TScrollStyle", { "ssNone", "ssHorizontal", "ssVertical", "ssBoth" });
    // bkCustom stands first and is thus the zero value; in the VCL it marks a button with its own
    // caption and glyph, while the other kinds bring a standard pair.
    registerEnum("TBitBtnKind", { "bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll" });
    registerEnum("TCheckBoxState", { "cbUnchecked", "cbChecked", "cbGrayed" });
    registerEnum("TComboBoxStyle", { "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable" });
    registerEnum("TBevelCut", { "bvNone", "bvLowered", "bvRaised", "bvSpace" });
    // In the VCL these are the first two of the form border styles, so bsNone and bsSingle are 0
    // and 1 in both types.
    registerEnum("TBorderStyle", { "bsNone", "bsSingle" });
    registerEnum("TBevelShape", { "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer" });
    registerEnum("TBevelStyle", { "bsLowered", "bsRaised" });
    registerEnum("TShapeType", { "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle" });
    // Bottom is 1 and left is 2: this is the VCL's order, not a walk around the sides.
    registerEnum("TTabPosition", { "tpTop", "tpBottom", "tpLeft", "tpRight" });
    registerEnum("TToolButtonStyle", { "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider" });
    registerEnum("TStatusPanelBevel", { "pbNone", "pbLowered", "pbRaised" });
    registerEnum("TProgressBarOrientation", { "pbHorizontal", "pbVertical" });
    registerEnum("TTrackBarOrientation", { "trHorizontal", "trVertical" });
    registerEnum("TDateTimeKind", { "dtkDate", "dtkTime" });
    registerEnum("TDTDateFormat", { "dfShort", "dfLong" });
    registerEnum("TViewStyle", { "vsIcon", "vsSmallIcon", "vsList", "vsReport" });
    // The last argument names the set type made of these flags, which the string grid's Options
    // property requests with setType. Position counts here too: goEditing is number 10, counting
    // from zero.
    registerEnum("TGridOption", { "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect", "goDrawFocusSelected",
                                  "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs", "goRowSelect",
                                  "goAlwaysShowEditor", "goThumbTracking" },
                 "TGridOptions");
    // Pairs flags and set type in the same way for the file dialogs. ofCreatePrompt, number 10, is
    // the last one listed; the VCL's further options follow after it, so additions belong at the
    // end.
    registerEnum("TOpenOption", { "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
                                  "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt" },
                 "TOpenOptions");

    // The text is the Pascal parameter list of a handler. A var parameter carries an answer back
    // to the control, here whether the tab may change, so the var must stay for the veto to work.
    registerEventType("TTabChangingEvent", "Sender: TObject; var AllowChange: Boolean");
    registerEventType("TTVChangedEvent", "Sender: TObject; Node: TTreeNode");
    registerEventType("TTVChangingEvent", "Sender: TObject; Node: TTreeNode; var AllowChange: Boolean");
    registerEventType("TTVExpandingEvent", "Sender: TObject; Node: TTreeNode; var AllowExpansion: Boolean");
    registerEventType("TTVCollapsingEvent", "Sender: TObject; Node: TTreeNode; var AllowCollapse: Boolean");
    // Also used for OnCollapsed, which passes the same two parameters as OnExpanded.
    registerEventType("TTVExpandedEvent", "Sender: TObject; Node: TTreeNode");
    // S is a var parameter, so a handler can alter the edited text and not merely look at it.
    registerEventType("TTVEditedEvent", "Sender: TObject; Node: TTreeNode; var S: String");
    registerEventType("TLVSelectItemEvent", "Sender: TObject; Item: TListItem; Selected: Boolean");
    registerEventType("TLVNotifyEvent", "Sender: TObject; Item: TListItem");
    // The column comes before the row, the same order as in the VCL's Cells[ACol, ARow]. CanSelect
    // is the handler's veto.
    registerEventType("TSelectCellEvent", "Sender: TObject; ACol, ARow: Integer; var CanSelect: Boolean");
    // Value is const: unlike S in TTVEditedEvent, the handler is told the text and cannot replace
    // it.
    registerEventType("TSetEditEvent", "Sender: TObject; ACol, ARow: Integer; const Value: String");
}

// Each binding names its parent class as a string, and parents stand before their children:
// TButton before TBitBtn, TGroupBox before TRadioGroup. In the chains, type, stored, unpublished
// and isDefault qualify the entry just before them, so a new property must not be put between an
// entry and its qualifiers.
void registerStandard()
{
    // Scripts say Caption where the C++ class says text; the other captioned controls follow the
    // same pattern. Alignment places the text horizontally and Layout vertically, hence the two
    // different enums.
    ClassBinding<Label>("TLabel", "TGraphicControl")
        .factory()
        .property("Caption", &Label::text, &Label::setText)
        .property("Alignment", &Label::alignment, &Label::setAlignment)
        .type(enumType("TAlignment"))
        .property("AutoSize", &Label::autoSize, &Label::setAutoSize)
        .property("FocusControl", &Label::focusControl, &Label::setFocusControl)
        .property("Layout", &Label::layout, &Label::setLayout)
        .type(enumType("TTextLayout"))
        .property("Transparent", &Label::transparent, &Label::setTransparent)
        .property("WordWrap", &Label::wordWrap, &Label::setWordWrap);

    // The selection properties and Modified describe a moment of editing, not the design of the
    // form. Marking them unpublished sets them apart from the published properties, which in the
    // VCL are the ones a form file stores.
    ClassBinding<Edit>("TEdit", "TWinControl")
        .factory()
        .property("Text", &Edit::text, &Edit::setText)
        .property("CharCase", &Edit::charCase, &Edit::setCharCase)
        .type(enumType("TEditCharCase"))
        .property("MaxLength", &Edit::maxLength, &Edit::setMaxLength)
        .property("PasswordChar", &Edit::passwordChar, &Edit::setPasswordChar)
        .property("ReadOnly", &Edit::readOnly, &Edit::setReadOnly)
        .property("SelStart", &Edit::selStart, &Edit::setSelStart)
        .unpublished()
        .property("SelLength", &Edit::selLength, &Edit::setSelLength)
        .unpublished()
        .property("SelText", &Edit::selText, &Edit::setSelText)
        .unpublished()
        .property("Modified", &Edit::modified, &Edit::setModified)
        .unpublished()
        .method("Clear", &Edit::clear)
        .method("SelectAll", &Edit::selectAll)
        .event("OnChange", "TNotifyEvent", eventSlot(&Edit::OnChange));

    // Lines and Text are two views of one content. Only Lines stays published, so the content does
    // not count twice as a stored property.
    ClassBinding<Memo>("TMemo", "TWinControl")
        .factory()
        .property("Lines", &Memo::lines, &Memo::setLines)
        .property("Text", &Memo::text, &Memo::setText)
        .unpublished()
        .property("MaxLength", &Memo::maxLength, &Memo::setMaxLength)
        .property("ReadOnly", &Memo::readOnly, &Memo::setReadOnly)
        .property("ScrollBars", &Memo::scrollBars, &Memo::setScrollBars)
        .type(enumType("TScrollStyle"))
        .property("WantTabs", &Memo::wantTabs, &Memo::setWantTabs)
        .property("WordWrap", &Memo::wordWrap, &Memo::setWordWrap)
        .method("Clear", &Memo::clear)
        .event("OnChange", "TNotifyEvent", eventSlot(&Memo::OnChange));

    // Action is bound through the accessors of Control, while Caption uses Button's own and
    // carries the noAction condition. Default maps to isDefault and setDefault, since default is a
    // reserved word in C++.
    ClassBinding<Button>("TButton", "TWinControl")
        .factory()
        .property("Action", &Control::action, &Control::setAction)
        .property("Caption", &Button::text, &Button::setText)
        .stored(noAction<Button>)
        .property("Cancel", &Button::cancel, &Button::setCancel)
        .property("Default", &Button::isDefault, &Button::setDefault)
        .property("ModalResult", &Button::modalResult, &Button::setModalResult);
    // With TButton as parent, Action, ModalResult and Caption with its stored condition need no
    // second binding; only the picture side is added.
    ClassBinding<BitBtn>("TBitBtn", "TButton")
        .factory()
        .property("Kind", &BitBtn::kind, &BitBtn::setKind)
        .type(enumType("TBitBtnKind"))
        .property("Glyph", &BitBtn::glyph, &BitBtn::setGlyph);
    // The parent is TGraphicControl and not TButton, so Action and Caption with its condition are
    // bound again. GroupIndex is listed before Down because in the VCL a speed button stays down
    // only when it belongs to a group, that is, with a GroupIndex other than 0.
    ClassBinding<SpeedButton>("TSpeedButton", "TGraphicControl")
        .factory()
        .property("Action", &Control::action, &Control::setAction)
        .property("AllowAllUp", &SpeedButton::allowAllUp, &SpeedButton::setAllowAllUp)
        .property("Caption", &SpeedButton::text, &SpeedButton::setText)
        .stored(noAction<SpeedButton>)
        .property("GroupIndex", &SpeedButton::groupIndex, &SpeedButton::setGroupIndex)
        .property("Down", &SpeedButton::down, &SpeedButton::setDown)
        .property("Flat", &SpeedButton::flat, &SpeedButton::setFlat)
        .property("Glyph", &SpeedButton::glyph, &SpeedButton::setGlyph);

    // Checked and State overlap. Checked is a plain yes or no, while State also knows cbGrayed,
    // value 2, which is meant for boxes with AllowGrayed. State is unpublished, which leaves
    // Checked as the published form of the value.
    ClassBinding<CheckBox>("TCheckBox", "TWinControl")
        .factory()
        .property("Action", &Control::action, &Control::setAction)
        .property("AllowGrayed", &CheckBox::allowGrayed, &CheckBox::setAllowGrayed)
        .property("Caption", &CheckBox::text, &CheckBox::setText)
        .property("Checked", &CheckBox::checked, &CheckBox::setChecked)
        .property("State", &CheckBox::state, &CheckBox::setState)
        .type(enumType("TCheckBoxState"))
        .unpublished();
    // A radio button has two states, so Checked says it all and no State property is needed.
    ClassBinding<RadioButton>("TRadioButton", "TWinControl")
        .factory()
        .property("Caption", &RadioButton::text, &RadioButton::setText)
        .property("Checked", &RadioButton::checked, &RadioButton::setChecked);
    // Adds the caption alone, and TRadioGroup below inherits it.
    ClassBinding<GroupBox>("TGroupBox", "TWinControl").factory().property("Caption", &GroupBox::text, &GroupBox::setText);
    // Items is listed before ItemIndex: an index of 2 means something only once three items are
    // there, so values applied in this order find their list filled.
    ClassBinding<RadioGroup>("TRadioGroup", "TGroupBox")
        .factory()
        .property("Columns", &RadioGroup::columns, &RadioGroup::setColumns)
        .property("Items", &RadioGroup::items, &RadioGroup::setItems)
        .property("ItemIndex", &RadioGroup::itemIndex, &RadioGroup::setItemIndex);

    // Sorted comes before Items, and Items before ItemIndex, because an index depends on both.
    // With the items b and a, index 0 is b in an unsorted list and a in a sorted one. DroppedDown
    // is a passing state of the open list and is therefore unpublished.
    ClassBinding<ComboBox>("TComboBox", "TWinControl")
        .factory()
        .property("Style", &ComboBox::style, &ComboBox::setStyle)
        .type(enumType("TComboBoxStyle"))
        .property("DropDownCount", &ComboBox::dropDownCount, &ComboBox::setDropDownCount)
        .property("MaxLength", &ComboBox::maxLength, &ComboBox::setMaxLength)
        .property("Sorted", &ComboBox::sorted, &ComboBox::setSorted)
        .property("Items", &ComboBox::items, &ComboBox::setItems)
        .property("ItemIndex", &ComboBox::itemIndex, &ComboBox::setItemIndex)
        .property("Text", &ComboBox::text, &ComboBox::setText)
        .property("DroppedDown", &ComboBox::droppedDown, &ComboBox::setDroppedDown)
        .unpublished()
        .method("Clear", &ComboBox::clear)
        .event("OnChange", "TNotifyEvent", eventSlot(&ComboBox::OnChange))
        .event("OnSelect", "TNotifyEvent", eventSlot(&ComboBox::OnSelect))
        .event("OnDropDown", "TNotifyEvent", eventSlot(&ComboBox::OnDropDown))
        .event("OnCloseUp", "TNotifyEvent", eventSlot(&ComboBox::OnCloseUp));
    // SelCount and TopIndex are registered with a getter alone, so they can be read but not
    // assigned. Selected is indexed by item and has a setter; with MultiSelect it is needed to
    // tell which items are chosen, since ItemIndex names just one.
    ClassBinding<ListBox>("TListBox", "TWinControl")
        .factory()
        .property("Columns", &ListBox::columns, &ListBox::setColumns)
        .property("MultiSelect", &ListBox::multiSelect, &ListBox::setMultiSelect)
        .property("Sorted", &ListBox::sorted, &ListBox::setSorted)
        .property("Items", &ListBox::items, &ListBox::setItems)
        .property("ItemIndex", &ListBox::itemIndex, &ListBox::setItemIndex)
        .property("SelCount", &ListBox::selCount)
        .property("TopIndex", &ListBox::topIndex)
        .indexed("Selected", &ListBox::selected, &ListBox::setSelected)
        .method("Clear", &ListBox::clear)
        .method("ItemAtPos", &ListBox::itemAtPos);

    // Both bevels share the TBevelCut type. The type call is what ties a property to its Pascal
    // enum, so that a value can be given as bvRaised instead of the number 2. Each enum property
    // needs its own call, even when two use the same type.
    ClassBinding<Panel>("TPanel", "TWinControl")
        .factory()
        .property("Alignment", &Panel::alignment, &Panel::setAlignment)
        .type(enumType("TAlignment"))
        .property("BevelInner", &Panel::bevelInner, &Panel::setBevelInner)
        .type(enumType("TBevelCut"))
        .property("BevelOuter", &Panel::bevelOuter, &Panel::setBevelOuter)
        .type(enumType("TBevelCut"))
        .property("BevelWidth", &Panel::bevelWidth, &Panel::setBevelWidth)
        .property("BorderStyle", &Panel::borderStyle, &Panel::setBorderStyle)
        .type(enumType("TBorderStyle"))
        .property("BorderWidth", &Panel::borderWidth, &Panel::setBorderWidth)
        .property("Caption", &Panel::text, &Panel::setText);
    // ScrollInView takes part as a method because it is an action on a child control: in the VCL
    // it scrolls the box until that child can be seen.
    ClassBinding<ScrollBox>("TScrollBox", "TWinControl")
        .factory()
        .property("BorderStyle", &ScrollBox::borderStyle, &ScrollBox::setBorderStyle)
        .type(enumType("TBorderStyle"))
        .method("ScrollInView", &ScrollBox::scrollInView);
}

// The four visible classes descend from TGraphicControl, which in the VCL means they are painted
// on their parent and take no focus. The timer has nothing to show and hangs directly under
// TComponent.
void registerExtra()
{
    // In the VCL, AutoSize fits the control to the picture while Stretch fits the picture to the
    // control. Proportional keeps the picture's ratio of width to height when it is scaled.
    ClassBinding<Image>("TImage", "TGraphicControl")
        .factory()
        .property("AutoSize", &Image::autoSize, &Image::setAutoSize)
        .property("Center", &Image::center, &Image::setCenter)
        .property("Picture", &Image::picture, &Image::setPicture)
        .property("Proportional", &Image::proportional, &Image::setProportional)
        .property("Stretch", &Image::stretch, &Image::setStretch)
        .property("Transparent", &Image::transparent, &Image::setTransparent);
    // The style uses TBevelStyle, in which bsLowered is 0. The panel's TBevelCut has bvLowered at
    // 1, so values of the two types cannot be exchanged.
    ClassBinding<Bevel>("TBevel", "TGraphicControl")
        .factory()
        .property("Shape", &Bevel::shape, &Bevel::setShape)
        .type(enumType("TBevelShape"))
        .property("Style", &Bevel::style, &Bevel::setStyle)
        .type(enumType("TBevelStyle"));
    // Shape names the C++ class and the script property alike. The property's values come from
    // TShapeType; TBevelShape belongs to TBevel.
    ClassBinding<Shape>("TShape", "TGraphicControl")
        .factory()
        .property("Brush", &Shape::brush, &Shape::setBrush)
        .property("Pen", &Shape::pen, &Shape::setPen)
        .property("Shape", &Shape::shape, &Shape::setShape)
        .type(enumType("TShapeType"));
    // In the VCL, MinSize is the least size left to the panes beside the splitter, and OnMoved
    // comes after a move has ended.
    ClassBinding<Splitter>("TSplitter", "TGraphicControl")
        .factory()
        .property("MinSize", &Splitter::minSize, &Splitter::setMinSize)
        .event("OnMoved", "TNotifyEvent", eventSlot(&Splitter::OnMoved));
    // Enabled reads through isEnabled, unlike the other getters here, which carry the property's
    // name. Interval counts milliseconds in the VCL.
    ClassBinding<Timer>("TTimer", "TComponent")
        .factory()
        .property("Enabled", &Timer::isEnabled, &Timer::setEnabled)
        .property("Interval", &Timer::interval, &Timer::setInterval)
        .event("OnTimer", "TNotifyEvent", eventSlot(&Timer::OnTimer));
}

// Has to run after registerStandard, because TMaskEdit names TEdit as its parent.
void registerCommon()
{
    // ActivePage and ActivePageIndex both tell which page is in front. The published one refers to
    // the page itself, which stays right when pages are reordered, whereas an index would then
    // point at another page. Pages and PageCount have no setters and serve for walking the pages
    // from 0 to PageCount - 1.
    ClassBinding<PageControl>("TPageControl", "TWinControl")
        .factory()
        .property("ActivePage", &PageControl::activePage, &PageControl::setActivePage)
        .property("Images", &PageControl::images, &PageControl::setImages)
        .property("TabPosition", &PageControl::tabPosition, &PageControl::setTabPosition)
        .type(enumType("TTabPosition"))
        .property("ActivePageIndex", &PageControl::activePageIndex, &PageControl::setActivePageIndex)
        .unpublished()
        .property("PageCount", &PageControl::pageCount)
        .indexed("Pages", &PageControl::page)
        .method("SelectNextPage", &PageControl::selectNextPage)
        .event("OnChange", "TNotifyEvent", eventSlot(&PageControl::OnChange))
        .event("OnChanging", "TTabChangingEvent", eventSlot(&PageControl::OnChanging));
    // PageControl and PageIndex are unpublished; in a VCL form file the nesting and order of the
    // sheets already express them. PageIndex counts all sheets and TabIndex, in the VCL, just the
    // visible tabs: with the second of three sheets hidden, the third has PageIndex 2 and TabIndex
    // 1.
    ClassBinding<TabSheet>("TTabSheet", "TWinControl")
        .factory()
        .property("Caption", &TabSheet::text, &TabSheet::setText)
        .property("ImageIndex", &TabSheet::imageIndex, &TabSheet::setImageIndex)
        .property("TabVisible", &TabSheet::tabVisible, &TabSheet::setTabVisible)
        .property("PageControl", &TabSheet::pageControl, &TabSheet::setPageControl)
        .unpublished()
        .property("PageIndex", &TabSheet::pageIndex, &TabSheet::setPageIndex)
        .unpublished()
        .property("TabIndex", &TabSheet::tabIndex)
        .event("OnShow", "TNotifyEvent", eventSlot(&TabSheet::OnShow))
        .event("OnHide", "TNotifyEvent", eventSlot(&TabSheet::OnHide));
    // Unlike TPageControl it has no sheets, only the list of Tabs and an index into it, and Tabs
    // is listed first so the index has something to point at. OnChanging shares the veto signature
    // of the page control.
    ClassBinding<TabControl>("TTabControl", "TWinControl")
        .factory()
        .property("Images", &TabControl::images, &TabControl::setImages)
        .property("Tabs", &TabControl::tabs, &TabControl::setTabs)
        .property("TabIndex", &TabControl::tabIndex, &TabControl::setTabIndex)
        .event("OnChange", "TNotifyEvent", eventSlot(&TabControl::OnChange))
        .event("OnChanging", "TTabChangingEvent", eventSlot(&TabControl::OnChanging));

    // Buttons and ButtonCount have getters alone: a script can walk the buttons, but cannot
    // exchange one by assigning to an index.
    ClassBinding<ToolBar>("TToolBar", "TWinControl")
        .factory()
        .property("ButtonHeight", &ToolBar::buttonHeight, &ToolBar::setButtonHeight)
        .property("ButtonWidth", &ToolBar::buttonWidth, &ToolBar::setButtonWidth)
        .property("Flat", &ToolBar::flat, &ToolBar::setFlat)
        .property("Images", &ToolBar::images, &ToolBar::setImages)
        .property("ShowCaptions", &ToolBar::showCaptions, &ToolBar::setShowCaptions)
        .property("Wrapable", &ToolBar::wrapable, &ToolBar::setWrapable)
        .property("ButtonCount", &ToolBar::buttonCount)
        .indexed("Buttons", &ToolBar::button);
    // The noAction condition appears twice, for Caption and for ImageIndex, because an action
    // supplies both. TSpeedButton needs it once, as it shows a Glyph rather than an image from a
    // list. Grouped is a yes or no here; in the VCL neighbouring grouped buttons form the group,
    // so there is no group number.
    ClassBinding<ToolButton>("TToolButton", "TGraphicControl")
        .factory()
        .property("Action", &Control::action, &Control::setAction)
        .property("AllowAllUp", &ToolButton::allowAllUp, &ToolButton::setAllowAllUp)
        .property("Caption", &ToolButton::text, &ToolButton::setText)
        .stored(noAction<ToolButton>)
        .property("Down", &ToolButton::down, &ToolButton::setDown)
        .property("DropdownMenu", &ToolButton::dropdownMenu, &ToolButton::setDropdownMenu)
        .property("Grouped", &ToolButton::grouped, &ToolButton::setGrouped)
        .property("ImageIndex", &ToolButton::imageIndex, &ToolButton::setImageIndex)
        .stored(noAction<ToolButton>)
        .property("Style", &ToolButton::style, &ToolButton::setStyle)
        .type(enumType("TToolButtonStyle"))
        .property("Wrap", &ToolButton::wrap, &ToolButton::setWrap);

    // A panel is a collection item and not a control, so it has a width and an alignment but no
    // parent window of its own. Its factory allows a panel to be made from the class name.
    ClassBinding<StatusPanel>("TStatusPanel", "TCollectionItem")
        .factory()
        .property("Alignment", &StatusPanel::alignment, &StatusPanel::setAlignment)
        .type(enumType("TAlignment"))
        .property("Bevel", &StatusPanel::bevel, &StatusPanel::setBevel)
        .type(enumType("TStatusPanelBevel"))
        .property("Text", &StatusPanel::text, &StatusPanel::setText)
        .property("Width", &StatusPanel::width, &StatusPanel::setWidth);
    // In the VCL, SimplePanel switches the bar between the separate Panels and the single
    // SimpleText. Both contents stay registered side by side, and the switch decides which one
    // shows.
    ClassBinding<StatusBar>("TStatusBar", "TWinControl")
        .factory()
        .property("Panels", &StatusBar::panels, &StatusBar::setPanels)
        .property("SimplePanel", &StatusBar::simplePanel, &StatusBar::setSimplePanel)
        .property("SimpleText", &StatusBar::simpleText, &StatusBar::setSimpleText)
        .property("SizeGrip", &StatusBar::sizeGrip, &StatusBar::setSizeGrip);

    // Min and Max come before Position because the VCL holds a position within its range. Applied
    // first, a Position of 150 would be cut to the usual maximum of 100 before a Max of 200
    // arrived. StepIt advances by the Step property, StepBy by the amount it is given.
    ClassBinding<ProgressBar>("TProgressBar", "TWinControl")
        .factory()
        .property("Min", &ProgressBar::min, &ProgressBar::setMin)
        .property("Max", &ProgressBar::max, &ProgressBar::setMax)
        .property("Orientation", &ProgressBar::orientation, &ProgressBar::setOrientation)
        .type(enumType("TProgressBarOrientation"))
        .property("Position", &ProgressBar::position, &ProgressBar::setPosition)
        .property("Smooth", &ProgressBar::smooth, &ProgressBar::setSmooth)
        .property("Step", &ProgressBar::step, &ProgressBar::setStep)
        .method("StepIt", &ProgressBar::stepIt)
        .method("StepBy", &ProgressBar::stepBy);
    // Follows the same order of limits before Position. LineSize and PageSize are the small and
    // the large step of the keyboard in the VCL, and Frequency spaces the tick marks.
    ClassBinding<TrackBar>("TTrackBar", "TWinControl")
        .factory()
        .property("Frequency", &TrackBar::frequency, &TrackBar::setFrequency)
        .property("LineSize", &TrackBar::lineSize, &TrackBar::setLineSize)
        .property("Min", &TrackBar::min, &TrackBar::setMin)
        .property("Max", &TrackBar::max, &TrackBar::setMax)
        .property("Orientation", &TrackBar::orientation, &TrackBar::setOrientation)
        .type(enumType("TTrackBarOrientation"))
        .property("PageSize", &TrackBar::pageSize, &TrackBar::setPageSize)
        .property("Position", &TrackBar::position, &TrackBar::setPosition)
        .event("OnChange", "TNotifyEvent", eventSlot(&TrackBar::OnChange));
    // DateTime, Date and Time are three views of one value. In the VCL a date is a number of days
    // whose fraction is the time, so 45000.75 has the date 45000 and the time 0.75, six in the
    // evening. The value and its limits are unpublished, which leaves the display settings as the
    // published part.
    ClassBinding<DateTimePicker>("TDateTimePicker", "TWinControl")
        .factory()
        .property("DateFormat", &DateTimePicker::dateFormat, &DateTimePicker::setDateFormat)
        .type(enumType("TDTDateFormat"))
        .property("Format", &DateTimePicker::format, &DateTimePicker::setFormat)
        .property("Kind", &DateTimePicker::kind, &DateTimePicker::setKind)
        .type(enumType("TDateTimeKind"))
        .property("MinDate", &DateTimePicker::minDate, &DateTimePicker::setMinDate)
        .unpublished()
        .property("MaxDate", &DateTimePicker::maxDate, &DateTimePicker::setMaxDate)
        .unpublished()
        .property("DateTime", &DateTimePicker::dateTime, &DateTimePicker::setDateTime)
        .unpublished()
        .property("Date", &DateTimePicker::date, &DateTimePicker::setDate)
        .unpublished()
        .property("Time", &DateTimePicker::time, &DateTimePicker::setTime)
        .unpublished()
        .event("OnChange", "TNotifyEvent", eventSlot(&DateTimePicker::OnChange));
    // The limits stand before Value for the same reason as in the progress bar. In the VCL, equal
    // limits such as 0 and 0 mean that there is no limit. Text repeats Value as a string and is
    // unpublished.
    ClassBinding<SpinEdit>("TSpinEdit", "TWinControl")
        .factory()
        .property("EditorEnabled", &SpinEdit::editorEnabled, &SpinEdit::setEditorEnabled)
        .property("Increment", &SpinEdit::increment, &SpinEdit::setIncrement)
        .property("MaxValue", &SpinEdit::maxValue, &SpinEdit::setMaxValue)
        .property("MinValue", &SpinEdit::minValue, &SpinEdit::setMinValue)
        .property("Value", &SpinEdit::value, &SpinEdit::setValue)
        .property("Text", &SpinEdit::text, &SpinEdit::setText)
        .unpublished()
        .event("OnChange", "TNotifyEvent", eventSlot(&SpinEdit::OnChange));
    // Text is bound again although TEdit has it, so that the accessors are looked up in MaskEdit
    // first. In the VCL, EditText is the text as displayed with the mask's characters, while Text
    // may leave them out. EditText and IsMasked can only be read.
    ClassBinding<MaskEdit>("TMaskEdit", "TEdit")
        .factory()
        .property("EditMask", &MaskEdit::editMask, &MaskEdit::setEditMask)
        .property("Text", &MaskEdit::text, &MaskEdit::setText)
        .property("EditText", &MaskEdit::editText)
        .unpublished()
        .property("IsMasked", &MaskEdit::isMasked)
        .unpublished()
        .method("ValidateEdit", &MaskEdit::validateEdit);
}

// Binds the tree, the list view and the string grid with their parts. Nodes, items and their two
// containers have no factory, in contrast to the controls: nodes and items come from the Add and
// Insert methods of the container.
void registerLists()
{
    // The properties from Parent to HasChildren have no setter, since they follow from the node's
    // place in the tree. Item is the default property, so Node[0] means Node.Item[0]. Delete maps
    // to remove because delete is a reserved word in C++.
    ClassBinding<TreeNode>("TTreeNode", "TPersistent")
        .property("Text", &TreeNode::text, &TreeNode::setText)
        .property("Data", &TreeNode::data, &TreeNode::setData)
        .property("ImageIndex", &TreeNode::imageIndex, &TreeNode::setImageIndex)
        .property("SelectedIndex", &TreeNode::selectedIndex, &TreeNode::setSelectedIndex)
        .property("Expanded", &TreeNode::expanded, &TreeNode::setExpanded)
        .property("Selected", &TreeNode::selected, &TreeNode::setSelected)
        .property("Parent", &TreeNode::parentNode)
        .property("Count", &TreeNode::count)
        .property("Level", &TreeNode::level)
        .property("Index", &TreeNode::index)
        .property("AbsoluteIndex", &TreeNode::absoluteIndex)
        .property("HasChildren", &TreeNode::hasChildren)
        .indexed("Item", &TreeNode::item)
        .isDefault()
        .method("GetFirstChild", &TreeNode::getFirstChild)
        .method("GetNextSibling", &TreeNode::getNextSibling)
        .method("GetPrevSibling", &TreeNode::getPrevSibling)
        .method("GetNext", &TreeNode::getNext)
        .method("Expand", &TreeNode::expand)
        .method("Collapse", &TreeNode::collapse)
        .method("Delete", &TreeNode::remove)
        .method("DeleteChildren", &TreeNode::deleteChildren);
    // Count and Item work together for walking the nodes. NodesText gives the nodes as one text
    // and has a setter, so a whole tree can be passed as a single value. BeginUpdate and EndUpdate
    // belong in pairs around larger changes.
    ClassBinding<TreeNodes>("TTreeNodes", "TPersistent")
        .property("NodesText", &TreeNodes::nodesText, &TreeNodes::setNodesText)
        .property("Count", &TreeNodes::count)
        .indexed("Item", &TreeNodes::item)
        .isDefault()
        .method("Add", &TreeNodes::add)
        .method("AddFirst", &TreeNodes::addFirst)
        .method("AddChild", &TreeNodes::addChild)
        .method("AddChildFirst", &TreeNodes::addChildFirst)
        .method("Insert", &TreeNodes::insert)
        .method("Delete", &TreeNodes::remove)
        .method("Clear", &TreeNodes::clear)
        .method("GetFirstNode", &TreeNodes::getFirstNode)
        .method("BeginUpdate", &TreeNodes::beginUpdate)
        .method("EndUpdate", &TreeNodes::endUpdate);
    // Selected refers to a node that exists at run time and is thus unpublished. The handlers of
    // the changing, expanding and collapsing events can refuse the step; those of the changed,
    // expanded and collapsed events are told about it afterwards.
    ClassBinding<TreeView>("TTreeView", "TWinControl")
        .factory()
        .property("AutoExpand", &TreeView::autoExpand, &TreeView::setAutoExpand)
        .property("HideSelection", &TreeView::hideSelection, &TreeView::setHideSelection)
        .property("Images", &TreeView::images, &TreeView::setImages)
        .property("Items", &TreeView::items, &TreeView::setItems)
        .property("ReadOnly", &TreeView::readOnly, &TreeView::setReadOnly)
        .property("RowSelect", &TreeView::rowSelect, &TreeView::setRowSelect)
        .property("ShowButtons", &TreeView::showButtons, &TreeView::setShowButtons)
        .property("ShowLines", &TreeView::showLines, &TreeView::setShowLines)
        .property("ShowRoot", &TreeView::showRoot, &TreeView::setShowRoot)
        .property("Selected", &TreeView::selected, &TreeView::setSelected)
        .unpublished()
        .method("FullExpand", &TreeView::fullExpand)
        .method("FullCollapse", &TreeView::fullCollapse)
        .method("GetNodeAt", &TreeView::getNodeAt)
        .event("OnChange", "TTVChangedEvent", eventSlot(&TreeView::OnChange))
        .event("OnChanging", "TTVChangingEvent", eventSlot(&TreeView::OnChanging))
        .event("OnExpanding", "TTVExpandingEvent", eventSlot(&TreeView::OnExpanding))
        .event("OnCollapsing", "TTVCollapsingEvent", eventSlot(&TreeView::OnCollapsing))
        .event("OnExpanded", "TTVExpandedEvent", eventSlot(&TreeView::OnExpanded))
        .event("OnCollapsed", "TTVExpandedEvent", eventSlot(&TreeView::OnCollapsed))
        .event("OnEdited", "TTVEditedEvent", eventSlot(&TreeView::OnEdited));

    // Has a factory like TStatusPanel, being a collection item as well.
    ClassBinding<ListColumn>("TListColumn", "TCollectionItem")
        .factory()
        .property("Alignment", &ListColumn::alignment, &ListColumn::setAlignment)
        .type(enumType("TAlignment"))
        .property("Caption", &ListColumn::caption, &ListColumn::setCaption)
        .property("Width", &ListColumn::width, &ListColumn::setWidth);
    // SubItems has no setter, so a script works on the list it gets instead of replacing it. Index
    // cannot be assigned either, as it follows from the item's place.
    ClassBinding<ListItem>("TListItem", "TPersistent")
        .property("Caption", &ListItem::caption, &ListItem::setCaption)
        .property("SubItems", &ListItem::subItems)
        .property("ImageIndex", &ListItem::imageIndex, &ListItem::setImageIndex)
        .property("Checked", &ListItem::checked, &ListItem::setChecked)
        .property("Selected", &ListItem::selected, &ListItem::setSelected)
        .property("Data", &ListItem::data, &ListItem::setData)
        .property("Index", &ListItem::index)
        .method("Delete", &ListItem::remove);
    // Mirrors TTreeNodes for a flat list: there are no child variants of Add, and ItemsText takes
    // the role of NodesText.
    ClassBinding<ListItems>("TListItems", "TPersistent")
        .property("ItemsText", &ListItems::itemsText, &ListItems::setItemsText)
        .property("Count", &ListItems::count)
        .indexed("Item", &ListItems::item)
        .isDefault()
        .method("Add", &ListItems::add)
        .method("Insert", &ListItems::insert)
        .method("Delete", &ListItems::remove)
        .method("Clear", &ListItems::clear)
        .method("BeginUpdate", &ListItems::beginUpdate)
        .method("EndUpdate", &ListItems::endUpdate);
    // Selected and ItemIndex both name the chosen item, one as an object and one as a number, and
    // both are unpublished run-time state. LargeImages and SmallImages are separate because
    // ViewStyle decides which size is drawn. Columns matter for vsReport, the style with a table.
    ClassBinding<ListView>("TListView", "TWinControl")
        .factory()
        .property("Checkboxes", &ListView::checkboxes, &ListView::setCheckboxes)
        .property("Columns", &ListView::columns, &ListView::setColumns)
        .property("GridLines", &ListView::gridLines, &ListView::setGridLines)
        .property("Items", &ListView::items, &ListView::setItems)
        .property("LargeImages", &ListView::largeImages, &ListView::setLargeImages)
        .property("MultiSelect", &ListView::multiSelect, &ListView::setMultiSelect)
        .property("ReadOnly", &ListView::readOnly, &ListView::setReadOnly)
        .property("RowSelect", &ListView::rowSelect, &ListView::setRowSelect)
        .property("ShowColumnHeaders", &ListView::showColumnHeaders, &ListView::setShowColumnHeaders)
        .property("SmallImages", &ListView::smallImages, &ListView::setSmallImages)
        .property("ViewStyle", &ListView::viewStyle, &ListView::setViewStyle)
        .type(enumType("TViewStyle"))
        .property("Selected", &ListView::selected, &ListView::setSelected)
        .unpublished()
        .property("ItemIndex", &ListView::itemIndex, &ListView::setItemIndex)
        .unpublished()
        .property("SelCount", &ListView::selCount)
        .method("Clear", &ListView::clear)
        .event("OnSelectItem", "TLVSelectItemEvent", eventSlot(&ListView::OnSelectItem))
        .event("OnChange", "TLVNotifyEvent", eventSlot(&ListView::OnChange));

    // Options uses setType, not enumType, because several flags hold at once. Cells is the default
    // property, so Grid[2, 0] means Grid.Cells[2, 0], the third column of the first row. Col and
    // Row are the current cell and unpublished, while the widths and heights are indexed by column
    // or row.
    ClassBinding<StringGrid>("TStringGrid", "TWinControl")
        .factory()
        .property("ColCount", &StringGrid::colCount, &StringGrid::setColCount)
        .property("DefaultColWidth", &StringGrid::defaultColWidth, &StringGrid::setDefaultColWidth)
        .property("DefaultRowHeight", &StringGrid::defaultRowHeight, &StringGrid::setDefaultRowHeight)
        .property("FixedCols", &StringGrid::fixedCols, &StringGrid::setFixedCols)
        .property("FixedRows", &StringGrid::fixedRows, &StringGrid::setFixedRows)
        .property("Options", &StringGrid::options, &StringGrid::setOptions)
        .type(setType("TGridOptions"))
        .property("RowCount", &StringGrid::rowCount, &StringGrid::setRowCount)
        .property("Col", &StringGrid::col, &StringGrid::setCol)
        .unpublished()
        .property("Row", &StringGrid::row, &StringGrid::setRow)
        .unpublished()
        .indexed("Cells", &StringGrid::cell, &StringGrid::setCell)
        .isDefault()
        .indexed("ColWidths", &StringGrid::colWidth, &StringGrid::setColWidth)
        .indexed("RowHeights", &StringGrid::rowHeight, &StringGrid::setRowHeight)
        .event("OnSelectCell", "TSelectCellEvent", eventSlot(&StringGrid::OnSelectCell))
        .event("OnSetEditText", "TSetEditEvent", eventSlot(&StringGrid::OnSetEditText));
}

// TOpenDialog has to stand before TSaveDialog, which names it as parent.
void registerDialogs()
{
    // FileName holds one name; Files has a getter alone and is the place to read several when
    // ofAllowMultiSelect is set. FilterIndex counts from 1 in the VCL, so 1 is the first entry of
    // Filter. Execute is the call that shows the dialog.
    ClassBinding<OpenDialog>("TOpenDialog", "TComponent")
        .factory()
        .property("DefaultExt", &OpenDialog::defaultExt, &OpenDialog::setDefaultExt)
        .property("FileName", &OpenDialog::fileName, &OpenDialog::setFileName)
        .property("Filter", &OpenDialog::filter, &OpenDialog::setFilter)
        .property("FilterIndex", &OpenDialog::filterIndex, &OpenDialog::setFilterIndex)
        .property("InitialDir", &OpenDialog::initialDir, &OpenDialog::setInitialDir)
        .property("Options", &OpenDialog::options, &OpenDialog::setOptions)
        .type(setType("TOpenOptions"))
        .property("Title", &OpenDialog::title, &OpenDialog::setTitle)
        .property("Files", &OpenDialog::files)
        .method("Execute", &OpenDialog::execute)
        .event("OnShow", "TNotifyEvent", eventSlot(&OpenDialog::OnShow))
        .event("OnClose", "TNotifyEvent", eventSlot(&OpenDialog::OnClose));
    // Adds only a factory; properties, events and Execute all come from the parent binding.
    ClassBinding<SaveDialog>("TSaveDialog", "TOpenDialog").factory();
}

} // namespace

// Declared outside the unnamed namespace on purpose of linkage: inside it, the name would be local
// to this source file and the call below could not reach the definition.
void registerSuiteControls(); // register_suite.cpp

// The one function here with external linkage that is defined in this file; the steps above are
// reachable only through it.
void registerControlClasses()
{
    // Comes first so that the enum, set and event types exist by the time a binding names them.
    // After it, registerStandard must precede registerCommon because of TEdit and TMaskEdit.
    registerControlTypes();
    registerStandard();
    registerExtra();
    registerCommon();
    registerLists();
    registerDialogs();
    // Runs last, when the standard and common classes are registered and can serve as parents.
    registerSuiteControls();
}

} // namespace vmo::vcl
