// Script and stream registration of the component model: persistent objects, components,
// controls, forms, data modules, the application and screen objects, string lists,
// collections, graphics objects, actions, menus and image lists.

#include "platform/base/prompter.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/form.h"
#include "platform/vcl/help.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/streams.h"
#include "platform/vcl/strings.h"
#include "platform/vcl/ui_language.h"

#include "platform/rtti/registration.h"

namespace vmo::vcl {

using rtti::ClassBinding;
using rtti::Registry;

// The type's values travel as a bare ordered list of names, with no numbers, so the order of the
// list has to follow the C++ enumerators that the bound getters and setters exchange as ordinals.
// A caller that passes a setName also gets a set type over the same enum, as TAnchorKind does with
// TAnchors; with a null setName just the enum is registered.
void registerEnum(const char* name, std::initializer_list<const char*> names, const char* setName)
{
    rtti::EnumInfo e;
    e.name = QString::fromLatin1(name);
    for (const char* n : names)
        e.names << QString::fromLatin1(n);
    // The enum is moved into the registry here, so the set registration after it builds its
    // strings again from the raw name pointer and must not read from e.
    Registry::instance().registerEnum(std::move(e));
    if (setName)
        Registry::instance().registerSet(rtti::SetInfo { QString::fromLatin1(setName), QString::fromLatin1(name), 0 });
}

// Turns a Pascal-style parameter list into a stored signature without a result. Enum and set
// parameters are recognised by looking their names up in the registry, so those types must be
// registered before an event type that mentions them; registerTypes keeps that order.
void registerEventType(const char* name, const char* params)
{
    rtti::EventTypeInfo info;
    info.name = QString::fromLatin1(name);
    info.params = rtti::parseParams(QString::fromLatin1(params));
    info.result = rtti::TypeRef(rtti::TypeKind::Void);
    Registry& r = Registry::instance();
    // A named type can come out of the parser as Object when it is really an enum or a set, so
    // each such parameter is looked up and given its true kind. In TMouseEvent, Button:
    // TMouseButton becomes Enum and Shift: TShiftState becomes Set, while Sender: TObject matches
    // neither lookup and stays Object. The loop takes the parameters by reference because it edits
    // them in place before info is moved into the registry.
    for (rtti::ParamInfo& p : info.params) {
        if (p.type.kind != rtti::TypeKind::Object)
            continue;
        // Enums are tried first, so a name registered both as an enum and as a set would count as
        // an enum.
        if (r.findEnum(p.type.name))
            p.type.kind = rtti::TypeKind::Enum;
        else if (r.findSet(p.type.name))
            p.type.kind = rtti::TypeKind::Set;
    }
    r.registerEventType(std::move(info));
}

namespace {

// Passes a non-null pointer straight through, so a binding can wrap an argument inside the call
// itself, as TImageList.Add does. A null pointer becomes an rtti::Error such as "Picture is nil",
// thrown before the wrapped call starts.
template <class T>
T* need(T* p, const char* what)
{
    if (!p)
        throw rtti::Error(QStringLiteral("%1 is nil").arg(QLatin1String(what)));
    return p;
}

// Registers the vocabulary that the class bindings refer to by name: enums, sets, constants and
// event types. Enums and sets come before the event types because registerEventType resolves
// parameter types against what is already in the registry.
void registerTypes()
{
    registerEnum("TAlign", { "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom" });
    // One call yields two types: TAnchorKind for a single edge and TAnchors for a combination of
    // edges. The Anchors property of TControl is declared with the set type.
    registerEnum("TAnchorKind", { "akLeft", "akTop", "akRight", "akBottom" }, "TAnchors");
    registerEnum("TShiftStateItem", { "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble" }, "TShiftState");
    registerEnum("TMouseButton", { "mbLeft", "mbRight", "mbMiddle" });
    registerEnum("TFontStyle", { "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut" }, "TFontStyles");
    registerEnum("TBrushStyle", { "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross" });
    registerEnum("TPenStyle", { "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame" });
    registerEnum("TFormStyle", { "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop" });
    registerEnum("TFormBorderStyle", { "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin" });
    registerEnum("TPosition", { "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
                                "poMainFormCenter", "poOwnerFormCenter" });
    registerEnum("TWindowState", { "wsNormal", "wsMinimized", "wsMaximized" });
    registerEnum("TCloseAction", { "caNone", "caHide", "caFree", "caMinimize" });
    // TStringList.Duplicates casts between int and the C++ Duplicates type, so these positions are
    // the values that cross over: dupIgnore is 0, dupAccept 1 and dupError 2.
    registerEnum("TDuplicates", { "dupIgnore", "dupAccept", "dupError" });
    registerEnum("TAlignment", { "taLeftJustify", "taRightJustify", "taCenter" });
    // The position in this array is the value of the constant: mrNone is 0, mrOk 1, mrCancel 2 and
    // mrClose 11. Inserting a name in the middle would renumber those after it, and the loop bound
    // of 12 has to change together with the number of entries.
    const char* modal[] = { "mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo", "mrAll", "mrNoToAll", "mrYesToAll", "mrClose" };
    for (int i = 0; i < 12; ++i)
        Registry::instance().registerConst(QString::fromLatin1(modal[i]), Variant(i), 0);
    // Literal colours hold red in the lowest byte, then green, then blue: clRed is 0xFF, clLime
    // 0xFF00 and clBlue 0xFF0000, so clYellow, red plus green, is 0xFFFF. Entries such as
    // clBtnFace and clNone take their value from the C++ constants of the same name, which keeps
    // scripts and C++ in step.
    const struct {
        const char* name;
        int value;
    } consts[] = {
        { "clBlack", 0 },           { "clMaroon", 0x80 },       { "clGreen", 0x8000 },       { "clOlive", 0x8080 },
        { "clNavy", 0x800000 },     { "clPurple", 0x800080 },   { "clTeal", 0x808000 },      { "clGray", 0x808080 },
        { "clSilver", 0xC0C0C0 },   { "clRed", 0xFF },          { "clLime", 0xFF00 },        { "clYellow", 0xFFFF },
        { "clBlue", 0xFF0000 },     { "clFuchsia", 0xFF00FF },  { "clAqua", 0xFFFF00 },      { "clWhite", 0xFFFFFF },
        { "clNone", clNone },       { "clDefault", clDefault }, { "clBtnFace", clBtnFace },  { "clWindow", clWindow },
        { "clWindowText", clWindowText }, { "clHighlight", clHighlight }, { "clBtnText", clBtnText }, { "clInfoBk", clInfoBk },
        { "clGrayText", clGrayText }, { "crDefault", 0 },        { "crArrow", -2 },           { "crCross", -3 },
        { "crIBeam", -4 },          { "crHourGlass", -11 },     { "crHandPoint", -21 },      { "crSizeAll", -22 },
        { "crNo", -18 },            { "crAppStart", -19 },      { "crSQLWait", -17 },
        { "WM_USER", 0x400 },       { "WM_APP", 0x8000 },       { "WM_CLOSE", 0x10 },
    };
    for (const auto& c : consts)
        Registry::instance().registerConst(QString::fromLatin1(c.name), Variant(c.value), 0);

    // The names given here are the strings that the .event() calls of the later registrars use, so
    // both spellings must agree. A var parameter lets the handler hand a value back: a
    // TCloseQueryEvent handler answers through CanClose, a TKeyEvent handler through Key. In a
    // group such as "X, Y: Integer" both names share one type.
    registerEventType("TNotifyEvent", "Sender: TObject");
    registerEventType("TCloseQueryEvent", "Sender: TObject; var CanClose: Boolean");
    registerEventType("TCloseEvent", "Sender: TObject; var Action: TCloseAction");
    registerEventType("TKeyEvent", "Sender: TObject; var Key: Word; Shift: TShiftState");
    registerEventType("TKeyPressEvent", "Sender: TObject; var Key: Char");
    registerEventType("TMouseEvent", "Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer");
    registerEventType("TMouseMoveEvent", "Sender: TObject; Shift: TShiftState; X, Y: Integer");
    registerEventType("TActionEvent", "Action: TBasicAction; var Handled: Boolean");
}

// Apart from TObject, each parent named in this function is bound before its descendants:
// TPersistent first, TStrings before TStringList and TPicture before TBitmap. Keep that order when
// adding a class.
void registerPersistent()
{
    // GetNamePath is answered with the plain class name; no owner or property path is built.
    ClassBinding<Persistent>("TPersistent", "TObject")
        .method("Assign", [](Persistent* self, Persistent* src) { self->assign(src); })
        .method("GetNamePath", [](Persistent* self) { return self->className(); });

    // The .isDefault() mark belongs to the Items entry just before it and lets a script write
    // List[i] for List.Items[i]. The same pattern returns for the strings, actions and menu items.
    ClassBinding<Collection>("TCollection", "TPersistent")
        .property("Count", &Collection::count)
        .indexed("Items", [](Collection* c, int i) { return c->item(i); })
        .isDefault()
        .method("Add", &Collection::add)
        .method("Insert", &Collection::insert)
        .method("Delete", &Collection::remove)
        .method("Clear", &Collection::clear)
        .method("BeginUpdate", &Collection::beginUpdate)
        .method("EndUpdate", &Collection::endUpdate);
    // Modifiers such as .unpublished(), .type() and .stored() act on the property named just
    // before them, so each has to stay directly behind its property. A property moved without its
    // modifier would leave that modifier on its neighbour.
    ClassBinding<CollectionItem>("TCollectionItem", "TPersistent")
        .property("Index", &CollectionItem::index, &CollectionItem::setIndex)
        .unpublished()
        .property("Collection", &CollectionItem::collection)
        .unpublished()
        .property("DisplayName", &CollectionItem::displayName)
        .unpublished();

    // Text, CommaText and DelimitedText are writable views of the same lines, and the delimiter
    // settings sit beside them; all are available to scripts but unpublished. Values can be
    // written by name, while Names and ValueFromIndex are read-only. This class gets no factory,
    // so scripts create the TStringList descendant instead.
    ClassBinding<Strings>("TStrings", "TPersistent")
        .property("Count", &Strings::count)
        .property("Text", &Strings::text, &Strings::setText)
        .unpublished()
        .property("CommaText", &Strings::commaText, &Strings::setCommaText)
        .unpublished()
        .property("DelimitedText", &Strings::delimitedText, &Strings::setDelimitedText)
        .unpublished()
        .property("Delimiter", &Strings::delimiter, &Strings::setDelimiter)
        .unpublished()
        .property("QuoteChar", &Strings::quoteChar, &Strings::setQuoteChar)
        .unpublished()
        .property("NameValueSeparator", &Strings::nameValueSeparator, &Strings::setNameValueSeparator)
        .unpublished()
        .property("StrictDelimiter", &Strings::strictDelimiter, &Strings::setStrictDelimiter)
        .unpublished()
        .indexed("Strings", &Strings::get, &Strings::put)
        .isDefault()
        .indexed("Objects", &Strings::object, &Strings::putObject)
        .indexed("Names", &Strings::name)
        .indexed("Values", &Strings::value, &Strings::setValue)
        .indexed("ValueFromIndex", &Strings::valueFromIndex)
        .method("Add", &Strings::add)
        .method("AddObject", &Strings::addObject)
        .method("Insert", &Strings::insert)
        .method("InsertObject", &Strings::insertObject)
        .method("Delete", &Strings::remove)
        .method("Clear", &Strings::clear)
        .method("Exchange", &Strings::exchange)
        .method("Move", &Strings::move)
        .method("IndexOf", &Strings::indexOf)
        .method("IndexOfName", &Strings::indexOfName)
        .method("IndexOfObject", &Strings::indexOfObject)
        .method("AddStrings", &Strings::addStrings)
        .method("LoadFromFile", &Strings::loadFromFile)
        .method("SaveToFile", &Strings::saveToFile)
        .method("BeginUpdate", &Strings::beginUpdate)
        .method("EndUpdate", &Strings::endUpdate)
        .event("OnChange", "TNotifyEvent", eventSlot(&Strings::OnChange))
        .event("OnChanging", "TNotifyEvent", eventSlot(&Strings::OnChanging));
    // A stand-in string list registered earlier (by a script front-end) must go whole: its
    // members would otherwise stay on this class and be called on our objects.
    if (const rtti::ClassInfo* existing = rtti::Registry::instance().findClass(QStringLiteral("TStringList"));
        existing && existing->meta != &StringList::staticMetaObject)
        rtti::Registry::instance().unregisterClass(QStringLiteral("TStringList"));
    ClassBinding<StringList>("TStringList", "TStrings")
        .factory()
        .property("Sorted", &Strings::sorted, &Strings::setSorted)
        .unpublished()
        .property("Duplicates", [](StringList* s) { return int(s->duplicates()); }, [](StringList* s, int d) { s->setDuplicates(Duplicates(d)); })
        .type(enumType("TDuplicates"))
        .unpublished()
        .property("CaseSensitive", &Strings::caseSensitive, &Strings::setCaseSensitive)
        .unpublished()
        .method("Sort", &Strings::sort)
        .method("Find", [](StringList* s, const QString& str, int& index) { return s->find(str, index); });

    // Color is an integer carrying the type name TColor, which fits the cl constants registered as
    // plain integers. Of Height and Size, only Size is published. Style is a set, so several
    // TFontStyle values can be combined.
    ClassBinding<Font>("TFont", "TPersistent")
        .factory()
        .property("Charset", &Font::charset, &Font::setCharset)
        .property("Color", &Font::color, &Font::setColor)
        .type(intType("TColor"))
        .property("Height", &Font::height, &Font::setHeight)
        .unpublished()
        .property("Name", &Font::name, &Font::setName)
        .property("Size", &Font::size, &Font::setSize)
        .property("Style", &Font::style, &Font::setStyle)
        .type(setType("TFontStyles"));
    // Style is exposed by ordinal, so the order of names in the TBrushStyle registration has to
    // follow the C++ enum: bsSolid is 0 and bsClear 1. TPen depends on TPenStyle in the same way.
    ClassBinding<Brush>("TBrush", "TPersistent")
        .factory()
        .property("Color", &Brush::color, &Brush::setColor)
        .type(intType("TColor"))
        .property("Style", &Brush::style, &Brush::setStyle)
        .type(enumType("TBrushStyle"));
    ClassBinding<Pen>("TPen", "TPersistent")
        .factory()
        .property("Color", &Pen::color, &Pen::setColor)
        .type(intType("TColor"))
        .property("Style", &Pen::style, &Pen::setStyle)
        .type(enumType("TPenStyle"))
        .property("Width", &Pen::width, &Pen::setWidth);
    // Data is the one writable property; Width and Height have getters only, so a script changes
    // them by giving the picture other content through Data or LoadFromFile.
    ClassBinding<Picture>("TPicture", "TPersistent")
        .factory()
        .property("Data", &Picture::data, &Picture::setData)
        .property("Width", &Picture::width)
        .property("Height", &Picture::height)
        .method("LoadFromFile", &Picture::loadFromFile)
        .method("SaveToFile", &Picture::saveToFile)
        .method("Clear", &Picture::clear);
    // Empty reads a method of Picture but is bound at this level, so scripts see it on TBitmap and
    // not on a plain TPicture.
    ClassBinding<Bitmap>("TBitmap", "TPicture")
        .factory()
        .property("Empty", &Picture::isEmpty);
}

// Binds the component hierarchy downwards: TComponent, then TControl with its placement rules,
// then TForm and the non-visual TDataModule, TApplication and TScreen. The three small predicates
// defined before TControl are shared by its four placement properties.
void registerComponent()
{
    // Owner has no setter, so scripts change ownership through InsertComponent and
    // RemoveComponent. Components is the indexed view of the owned components, and ComponentCount
    // gives its size.
    ClassBinding<Component>("TComponent", "TPersistent")
        .property("Name", &Component::name, &Component::setName)
        .property("Tag", &Component::tag, &Component::setTag)
        .property("Owner", &Component::owner)
        .unpublished()
        .property("ComponentCount", &Component::componentCount)
        .property("ComponentIndex", &Component::componentIndex)
        .indexed("Components", &Component::component)
        .method("FindComponent", &Component::findComponent)
        .method("InsertComponent", &Component::insertComponent)
        .method("RemoveComponent", &Component::removeComponent)
        .method("DestroyComponents", &Component::destroyComponents)
        .method("FreeNotification", &Component::freeNotification);

    // Sizes the alignment decides are not stored.
    const auto horizontal = [](Control* c) { return c->align() == alNone || c->align() == alCustom || c->align() == alLeft || c->align() == alRight; };
    // A control aligned to the top or bottom still chooses its own height, so Height is stored for
    // it. With alLeft, alRight or alClient the height follows from the alignment and is left out.
    const auto vertical = [](Control* c) { return c->align() == alNone || c->align() == alCustom || c->align() == alTop || c->align() == alBottom; };
    // Left and Top are the control's own only when no alignment places it. For alTop this gives
    // false, horizontal gives false and vertical gives true, so Height alone is stored; for alLeft
    // it is Width alone; for alClient none of the four; for alNone and alCustom all four.
    const auto placed = [](Control* c) { return c->align() == alNone || c->align() == alCustom; };
    // Color and Font are stored only when they are the control's own, so one that follows its
    // parent keeps following it after loading. TabOrder is stored only for a control that has a
    // parent and a widget accepting focus; the widget is tested for null before its focus policy
    // is read, and that order must stay. Repaint, Refresh and Invalidate all lead to the same
    // repaint call.
    ClassBinding<Control>("TControl", "TComponent")
        .property("Left", &Control::left, &Control::setLeft)
        .stored(placed)
        .property("Top", &Control::top, &Control::setTop)
        .stored(placed)
        .property("Width", &Control::width, &Control::setWidth)
        .stored(horizontal)
        .property("Height", &Control::height, &Control::setHeight)
        .stored(vertical)
        .property("ClientWidth", &Control::clientWidth, &Control::setClientWidth)
        .unpublished()
        .property("ClientHeight", &Control::clientHeight, &Control::setClientHeight)
        .unpublished()
        .property("Align", &Control::align, &Control::setAlign)
        .type(enumType("TAlign"))
        .property("Anchors", &Control::anchors, &Control::setAnchors)
        .type(setType("TAnchors"))
        .property("Color", &Control::color, &Control::setColor)
        .type(intType("TColor"))
        .stored([](Control* c) { return !c->parentColor(); })
        .property("Cursor", &Control::cursor, &Control::setCursor)
        .type(intType("TCursor"))
        .property("Enabled", &Control::isEnabled, &Control::setEnabled)
        .property("Font", &Control::font, &Control::setFont)
        .stored([](Control* c) { return !c->parentFont(); })
        .property("Hint", &Control::hint, &Control::setHint)
        .property("ParentColor", &Control::parentColor, &Control::setParentColor)
        .property("ParentFont", &Control::parentFont, &Control::setParentFont)
        .property("PopupMenu", &Control::popupMenu, &Control::setPopupMenu)
        .property("ShowHint", &Control::showHint, &Control::setShowHint)
        .property("TabOrder", &Control::tabOrder, &Control::setTabOrder)
        .stored([](Control* c) { return c->parentControl() && c->widget() && c->widget()->focusPolicy() != Qt::NoFocus; })
        .property("TabStop", &Control::tabStop, &Control::setTabStop)
        .property("Visible", &Control::isVisible, &Control::setVisible)
        .property("Parent", &Control::parentControl, &Control::setParentControl)
        .unpublished()
        .property("Focused", &Control::focused)
        .unpublished()
        .property("ControlCount", [](Control* c) { return int(c->controls().size()); })
        .indexed("Controls", [](Control* c, int i) {
            // Indexes start at 0 and come from scripts, so they are checked before the list is
            // touched. With three controls, 0 to 2 pass, while 3 and -1 both raise an error that
            // quotes the index. The size is cast to int so that the comparison stays signed.
            if (i < 0 || i >= int(c->controls().size()))
                throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
            // The conversion to size_t is sound only after the check above has ruled out negative
            // values.
            return c->controls()[size_t(i)];
        })
        .method("Show", &Control::show)
        .method("Hide", &Control::hide)
        .method("SetFocus", &Control::setFocus)
        .method("CanFocus", &Control::canFocus)
        .method("BringToFront", &Control::bringToFront)
        .method("SendToBack", &Control::sendToBack)
        .method("Repaint", &Control::repaint)
        .method("Refresh", &Control::repaint)
        .method("Invalidate", &Control::repaint)
        .method("Click", &Control::click)
        .method("SetBounds", &Control::setBounds)
        .event("OnClick", "TNotifyEvent", eventSlot(&Control::OnClick))
        .event("OnDblClick", "TNotifyEvent", eventSlot(&Control::OnDblClick))
        .event("OnMouseDown", "TMouseEvent", eventSlot(&Control::OnMouseDown))
        .event("OnMouseUp", "TMouseEvent", eventSlot(&Control::OnMouseUp))
        .event("OnMouseMove", "TMouseMoveEvent", eventSlot(&Control::OnMouseMove))
        .event("OnMouseEnter", "TNotifyEvent", eventSlot(&Control::OnMouseEnter))
        .event("OnMouseLeave", "TNotifyEvent", eventSlot(&Control::OnMouseLeave))
        .event("OnKeyDown", "TKeyEvent", eventSlot(&Control::OnKeyDown))
        .event("OnKeyUp", "TKeyEvent", eventSlot(&Control::OnKeyUp))
        .event("OnKeyPress", "TKeyPressEvent", eventSlot(&Control::OnKeyPress))
        .event("OnEnter", "TNotifyEvent", eventSlot(&Control::OnEnter))
        .event("OnExit", "TNotifyEvent", eventSlot(&Control::OnExit))
        .event("OnResize", "TNotifyEvent", eventSlot(&Control::OnResize));
    // The class library's intermediate classes, for scripts that name them.
    Registry::instance().registerClass(QStringLiteral("TWinControl"), QStringLiteral("TControl"), nullptr, nullptr);
    // Like TWinControl, this is an entry with a name and a parent but no bindings of its own; the
    // members a script can use through it are those of TControl.
    Registry::instance().registerClass(QStringLiteral("TGraphicControl"), QStringLiteral("TControl"), nullptr, nullptr);

    // TControl is named directly as the parent, not the name-only TWinControl. Caption is the
    // form's text under another name. Show and Hide are bound again at this level over the
    // TControl entries. ModalResult takes the mr constants from registerTypes and is unpublished,
    // as are the values that exist only at run time, such as Active, Handle and ActiveMDIChild.
    ClassBinding<Form>("TForm", "TControl")
        .factory()
        .property("Caption", &Form::text, &Form::setText)
        .property("FormStyle", &Form::formStyle, &Form::setFormStyle)
        .type(enumType("TFormStyle"))
        .property("BorderStyle", &Form::borderStyle, &Form::setBorderStyle)
        .type(enumType("TFormBorderStyle"))
        .property("Position", &Form::position, &Form::setPosition)
        .type(enumType("TPosition"))
        .property("WindowState", &Form::windowState, &Form::setWindowState)
        .type(enumType("TWindowState"))
        .property("KeyPreview", &Form::keyPreview, &Form::setKeyPreview)
        .property("ActiveControl", &Form::activeControl, &Form::setActiveControl)
        .property("Menu", &Form::menu, &Form::setMenu)
        .property("ModalResult", &Form::modalResult, &Form::setModalResult)
        .unpublished()
        .property("Active", &Form::active)
        .unpublished()
        .property("Handle", [](Form* f) { return f->handle(); })
        .unpublished()
        .property("MDIChildCount", &Form::mdiChildCount)
        .unpublished()
        .indexed("MDIChildren", &Form::mdiChild)
        .property("ActiveMDIChild", &Form::activeMdiChild)
        .unpublished()
        .method("Show", &Form::show)
        .method("Hide", &Form::hide)
        .method("ShowModal", &Form::showModal)
        .method("Close", &Form::close)
        .method("CloseQuery", &Form::closeQuery)
        .method("Release", &Form::release)
        .method("Cascade", &Form::cascade)
        .method("Tile", &Form::tile)
        .method("Next", &Form::next)
        .method("Previous", &Form::previous)
        .event("OnCreate", "TNotifyEvent", eventSlot(&Form::OnCreate))
        .event("OnDestroy", "TNotifyEvent", eventSlot(&Form::OnDestroy))
        .event("OnShow", "TNotifyEvent", eventSlot(&Form::OnShow))
        .event("OnHide", "TNotifyEvent", eventSlot(&Form::OnHide))
        .event("OnActivate", "TNotifyEvent", eventSlot(&Form::OnActivate))
        .event("OnDeactivate", "TNotifyEvent", eventSlot(&Form::OnDeactivate))
        .event("OnCloseQuery", "TCloseQueryEvent", eventSlot(&Form::OnCloseQuery))
        .event("OnClose", "TCloseEvent", eventSlot(&Form::OnClose))
        .event("OnPaint", "TNotifyEvent", eventSlot(&Form::OnPaint));
    // This name sits under TWinControl beside TForm, not above it, since TForm was bound with
    // TControl as its parent.
    Registry::instance().registerClass(QStringLiteral("TCustomForm"), QStringLiteral("TWinControl"), nullptr, nullptr);

    // A data module descends from TComponent and so has none of the placement, colour or mouse
    // members of TControl; of the form events it shares only OnCreate and OnDestroy.
    ClassBinding<DataModule>("TDataModule", "TComponent")
        .factory()
        .property("Handle", [](DataModule* d) { return d->handle(); })
        .unpublished()
        .event("OnCreate", "TNotifyEvent", eventSlot(&DataModule::OnCreate))
        .event("OnDestroy", "TNotifyEvent", eventSlot(&DataModule::OnDestroy));

    // There is no factory: scripts reach the one instance through the Application variable set up
    // in registerGlobals. LanguageIndex ignores the object it is called on, because the value is
    // held by Prompter and not by the application object.
    ClassBinding<Application>("TApplication", "TComponent")
        .property("Title", &Application::title, &Application::setTitle)
        .property("HelpFile", &Application::helpFile, &Application::setHelpFile)
        .property("ExeName", &Application::exeName)
        .property("MainForm", &Application::mainForm)
        .property("Terminated", &Application::terminated)
        .property("ShowMainForm", &Application::showMainForm, &Application::setShowMainForm)
        // The language of the system's questions and their buttons (Prompter::language).
        .property("LanguageIndex", [](Application*) { return Prompter::language(); }, [](Application*, int i) {
            // Assigning the language already in use ends here, so no change notification goes out
            // for it.
            if (i == Prompter::language())
                return;
            // The new language is set before the notification, so code that reacts by asking
            // Prompter for the language gets the new index.
            Prompter::setLanguage(i);
            notifyLanguageChanged();
        })
        .method("Terminate", &Application::terminate)
        .method("ProcessMessages", &Application::processMessages)
        .method("Run", &Application::run)
        .method("CreateForm", [](Application* a, const QString& cls) { return a->createForm(cls); })
        .event("OnIdle", "TNotifyEvent", eventSlot(&Application::OnIdle));
    // Like TApplication this has no factory and is reached through a global variable. Cursor is
    // the only property with a setter, and it takes the cr constants, for example crHourGlass,
    // which is -11.
    ClassBinding<Screen>("TScreen", "TComponent")
        .property("FormCount", &Screen::formCount)
        .indexed("Forms", &Screen::form)
        .property("DataModuleCount", &Screen::dataModuleCount)
        .indexed("DataModules", &Screen::dataModule)
        .property("ActiveForm", &Screen::activeForm)
        .property("Fonts", &Screen::fontList)
        .property("IconFont", &Screen::iconFont)
        .property("HintFont", &Screen::hintFont)
        .property("MenuFont", &Screen::menuFont)
        .property("Cursor", &Screen::cursor, &Screen::setCursor)
        .type(intType("TCursor"))
        .property("Width", &Screen::width)
        .property("Height", &Screen::height);
}

// Actions are bound before the menus whose items can link to them, and the image list that both
// action lists and menus refer to comes last.
void registerActionsAndMenus()
{
    // ActionList is unpublished although it can be set. The three events are plain notifications
    // carrying just the sender, unlike those of TActionList, which also pass the action and a
    // Handled flag.
    ClassBinding<Action>("TAction", "TComponent")
        .factory()
        .property("ActionList", &Action::actionList, &Action::setActionList)
        .unpublished()
        .property("Caption", &Action::caption, &Action::setCaption)
        .property("Category", &Action::category, &Action::setCategory)
        .property("Checked", &Action::checked, &Action::setChecked)
        .property("AutoCheck", &Action::autoCheck, &Action::setAutoCheck)
        .property("Enabled", &Action::isEnabled, &Action::setEnabled)
        .property("GroupIndex", &Action::groupIndex, &Action::setGroupIndex)
        .property("Hint", &Action::hint, &Action::setHint)
        .property("ImageIndex", &Action::imageIndex, &Action::setImageIndex)
        .property("ShortCut", &Action::shortCut, &Action::setShortCut)
        .type(intType("TShortCut"))
        .property("Visible", &Action::isVisible, &Action::setVisible)
        .property("Index", &Action::index)
        .unpublished()
        .method("Execute", &Action::execute)
        .method("Update", &Action::update)
        .event("OnExecute", "TNotifyEvent", eventSlot(&Action::OnExecute))
        .event("OnUpdate", "TNotifyEvent", eventSlot(&Action::OnUpdate))
        .event("OnHint", "TNotifyEvent", eventSlot(&Action::OnHint));
    // The name used for the Action parameter of TActionEvent. It is neither an enum nor a set, so
    // registerEventType left that parameter as an object. TAction itself is bound directly below
    // TComponent.
    Registry::instance().registerClass(QStringLiteral("TBasicAction"), QStringLiteral("TComponent"), nullptr, nullptr);
    // Adds nothing to TAction except a factory, so scripts and streams can name this ready-made
    // action class.
    ClassBinding<HelpOnHelpAction>("THelpOnHelp", "TAction").factory();
    // OnExecute and OnUpdate use TActionEvent here, so a handler on the list learns which action
    // is concerned and can report through the var parameter Handled that it has dealt with it.
    ClassBinding<ActionList>("TActionList", "TComponent")
        .factory()
        .property("Images", &ActionList::images, &ActionList::setImages)
        .property("ActionCount", &ActionList::actionCount)
        .indexed("Actions", &ActionList::action)
        .isDefault()
        .method("UpdateActions", &ActionList::updateActions)
        .event("OnExecute", "TActionEvent", eventSlot(&ActionList::OnExecute))
        .event("OnUpdate", "TActionEvent", eventSlot(&ActionList::OnUpdate))
        .event("OnChange", "TNotifyEvent", eventSlot(&ActionList::OnChange));

    // Caption, Checked, Enabled, Hint, ImageIndex, ShortCut and Visible are stored only while no
    // action is linked, because a linked action supplies them; storing them too would keep a
    // second copy that could disagree with the action. AutoCheck, Default, GroupIndex and
    // RadioItem are stored without that condition. A property newly taken over from the action
    // needs the same .stored() test.
    ClassBinding<MenuItem>("TMenuItem", "TComponent")
        .factory()
        .property("Action", &MenuItem::action, &MenuItem::setAction)
        .property("AutoCheck", &MenuItem::autoCheck, &MenuItem::setAutoCheck)
        .property("Caption", &MenuItem::caption, &MenuItem::setCaption)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("Checked", &MenuItem::checked, &MenuItem::setChecked)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("Default", &MenuItem::isDefault, &MenuItem::setDefault)
        .property("Enabled", &MenuItem::isEnabled, &MenuItem::setEnabled)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("GroupIndex", &MenuItem::groupIndex, &MenuItem::setGroupIndex)
        .property("Hint", &MenuItem::hint, &MenuItem::setHint)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("ImageIndex", &MenuItem::imageIndex, &MenuItem::setImageIndex)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("RadioItem", &MenuItem::radioItem, &MenuItem::setRadioItem)
        .property("ShortCut", &MenuItem::shortCut, &MenuItem::setShortCut)
        .type(intType("TShortCut"))
        .stored([](MenuItem* m) { return !m->action(); })
        .property("Visible", &MenuItem::isVisible, &MenuItem::setVisible)
        .stored([](MenuItem* m) { return !m->action(); })
        .property("Count", &MenuItem::count)
        .property("MenuIndex", &MenuItem::menuIndex)
        .unpublished()
        .property("Parent", &MenuItem::parentItem)
        .unpublished()
        .indexed("Items", &MenuItem::item)
        .isDefault()
        .method("Add", &MenuItem::add)
        .method("Insert", &MenuItem::insert)
        .method("Remove", &MenuItem::remove)
        .method("Delete", &MenuItem::removeAt)
        .method("Clear", &MenuItem::clear)
        .method("IndexOf", &MenuItem::indexOf)
        .method("Click", &MenuItem::click)
        .event("OnClick", "TNotifyEvent", eventSlot(&MenuItem::OnClick));
    // The shared base of both menu kinds, without a factory. Items has no setter and is
    // unpublished: a script fetches the item object and changes the menu through its Add, Insert
    // and Delete.
    ClassBinding<Menu>("TMenu", "TComponent")
        .property("Images", &Menu::images, &Menu::setImages)
        .property("Items", &Menu::items)
        .unpublished()
        .method("FindItem", &Menu::findItem);
    ClassBinding<MainMenu>("TMainMenu", "TMenu").factory();
    // PopupComponent is read-only for scripts and is handed over as a plain pointer. Popup goes
    // through a lambda that fixes the script signature to two integers, x and y.
    ClassBinding<PopupMenu>("TPopupMenu", "TMenu")
        .factory()
        .property("AutoPopup", &PopupMenu::autoPopup, &PopupMenu::setAutoPopup)
        .property("PopupComponent", [](PopupMenu* m) { return m->popupComponent.data(); })
        .unpublished()
        .method("Popup", [](PopupMenu* m, int x, int y) { m->popup(x, y); })
        .event("OnPopup", "TNotifyEvent", eventSlot(&PopupMenu::OnPopup));

    // Bitmap is the published property that carries the image data, while Count is read-only and
    // follows from the contents. Add runs its argument through need, so a nil picture raises an
    // error instead of reaching addPicture.
    ClassBinding<ImageList>("TImageList", "TComponent")
        .factory()
        .property("Width", &ImageList::width, &ImageList::setWidth)
        .property("Height", &ImageList::height, &ImageList::setHeight)
        .property("Bitmap", &ImageList::data, &ImageList::setData)
        .property("Count", &ImageList::count)
        .method("Add", [](ImageList* l, Picture* p) { return l->addPicture(need(p, "Picture")); })
        .method("AddFromFile", &ImageList::addFromFile)
        .method("Delete", &ImageList::remove)
        .method("Clear", &ImageList::clear);
}

// Gives scripts their entry points: the Application and Screen variables, the two shortcut
// conversions, and the rule for finding a child object by name.
void registerGlobals()
{
    rtti::VarInfo app;
    app.name = QStringLiteral("Application");
    // The getter asks for the instance whenever the variable is read and holds no pointer of its
    // own. Only get is filled in, so no way to assign the variable is supplied; Screen works the
    // same way.
    app.get = [] { return rtti::VarFromObject(Application::instance()); };
    Registry::instance().registerVar(std::move(app));
    rtti::VarInfo screen;
    screen.name = QStringLiteral("Screen");
    screen.get = [] { return rtti::VarFromObject(Screen::instance()); };
    Registry::instance().registerVar(std::move(screen));
    // The two functions are counterparts: a shortcut is an integer in the ShortCut properties, and
    // these convert it to text and back.
    rtti::bindProc("ShortCutToText", [](int sc) { return shortCutToText(sc); });
    rtti::bindProc("TextToShortCut", [](const QString& t) { return textToShortCut(t); });

    // Owned components are reached by name below their owner (Form1.Button1).
    Registry::instance().setChildResolver([](QObject* owner, const QString& name) -> QObject* {
        // For a component the answer of findComponent is final. A null result is returned as it
        // is, and the search does not go on to the QObject children.
        if (auto* c = qobject_cast<Component*>(owner))
            return c->findComponent(name);
        // qobject_cast turns a null owner into null, so that case passes the test above and must
        // be caught here before owner->children() is used.
        if (!owner)
            return nullptr;
        // Objects that are not components are searched by objectName among their direct children
        // only. Case is ignored, as in Pascal identifiers, so "button1" finds "Button1"; if two
        // children match, the first in the list wins.
        for (QObject* child : owner->children())
            if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return child;
        return nullptr;
    });
}

} // namespace

// Declared outside the unnamed namespace on purpose: inside it, this would name a separate
// function private to this translation unit.
void registerControlClasses();

// The entry point that runs the registrars in dependency order. It may be called repeatedly; calls
// after the first return without registering anything.
void registerComponentClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a registrar that leads back here returns at once instead of
    // registering everything twice.
    done = true;
    // Components freed by scripts go through their close step.
    rtti::setObjectFreer(&freeObject);
    // The scope is a named local, so it lasts until the function returns and covers all the
    // registrations below. An unnamed temporary would end on this very line.
    rtti::ModuleScope core(QStringLiteral("core"));
    // Must stay first: event types, enum names and constants have to exist before the class
    // bindings that refer to them.
    registerTypes();
    registerPersistent();
    registerStreamClasses();
    registerComponent();
    registerActionsAndMenus();
    // Runs once TControl, TForm, the actions and the menus are bound, so control classes can build
    // on them.
    registerControlClasses();
    registerGlobals();
}

} // namespace vmo::vcl
