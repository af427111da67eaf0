// The object inspector: each kind of property set through its own editor (lines, lists,
// dialogs) and the component text showing it, values the component refuses, the events tab
// with the procedures that fit and the handlers it makes, and the help keyword.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/code_designer.h"
#include "ide/inspector/event_model.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_editors.h"
#include "ide/inspector/property_model.h"

#include "platform/vcl/stdctrls.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <functional>

namespace vmo::ide::test {
namespace {

// Tests here drive the inspector through its delegates and models and then check what an edit
// leaves behind. The fixture builds one form from this text and attaches a shown inspector to the
// designer's model and code. A test selects a component, finds a row by its dotted path and works
// that row's editor, so a value passes from editor to delegate to row model to design model.
// Results are read from the saved text, the undo stack and the inspector's message. The events
// tests also hand the code designer a local string as its script, which it reads and rewrites.
const char* const Form = "object Orders: TForm\n"
                         "  object Panel1: TPanel\n    Left = 8\n    Top = 8\n  end\n"
                         "  object Button1: TButton\n    Left = 8\n    Top = 120\n    OnClick = Button1Click\n  end\n"
                         "  object ListBox1: TListBox\n    Left = 120\n    Top = 120\n  end\n"
                         "  object StatusBar1: TStatusBar\n  end\n"
                         "  object Image1: TImage\n    Left = 240\n    Top = 8\n  end\n"
                         "  object PopupMenu1: TPopupMenu\n    Left = 200\n    Top = 200\n"
                         "    object Item1: TMenuItem\n      Caption = 'Сохранить'\n    end\n"
                         "  end\n"
                         "end\n";

// The base class keeps the form and its designer; this one adds the inspector on top. SetUp
// selects nothing itself, so a test calls model()->select() before it looks up a row, because the
// rows belong to the selected component.
class Inspector : public DesignerTest {
protected:
    // The designer has to be open first, since the inspector is given its model and its code
    // object. The inspector is shown at a fixed size and events are run, so that its views are
    // laid out before a test uses a viewport as the parent of an editor.
    void SetUp() override
    {
        DesignerTest::SetUp();
        openDesigner(makeRoot(QStringLiteral("TForm"), QString::fromUtf8(Form)));
        m_inspector = std::make_unique<ObjectInspector>();
        m_inspector->setDesigner(model(), m_designer->code());
        m_inspector->resize(320, 600);
        m_inspector->show();
        processEvents();
    }
    // The inspector refers to the designer's model and code, so it goes before the base class
    // takes those down.
    void TearDown() override
    {
        m_inspector.reset();
        DesignerTest::TearDown();
    }
    vcl::Component* c(const QString& name) const { return componentByName(model()->root(), name); }
    // Runs the delegate's editor of a row: made, filled, committed.
    void edit(const QString& path, const std::function<void(QWidget*)>& fill)
    {
        // Calling the delegate directly leaves focus and key events out of the edit. A failed
        // assertion in this helper returns from the helper only; the calling test carries on to
        // its own checks.
        PropertyModel* pm = m_inspector->properties();
        const QModelIndex index = pm->indexOf(path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        QStyleOptionViewItem option;
        QWidget* editor = m_inspector->delegate()->createEditor(m_inspector->propertyView()->viewport(), option, index);
        ASSERT_TRUE(editor) << path.toStdString();
        m_inspector->delegate()->setEditorData(editor, index);
        fill(editor);
        // The index found before the editor was made is used again here, so fill must not change
        // the selection or do anything else that rebuilds the rows.
        m_inspector->delegate()->setModelData(editor, pm, index);
        // The editor is a child of the viewport and would stay there until the view is destroyed.
        delete editor;
        processEvents();
    }
    // Enters text in whichever editor the delegate made: a line edit takes it as it is, anything
    // else must be a combo box or contain one.
    static void typeIn(QWidget* editor, const QString& text)
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            return;
        }
        // Some editors are a plain combo box and some wrap one in a larger widget, so the editor
        // itself is tried before its children.
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            combo = editor->findChild<QComboBox*>();
        ASSERT_TRUE(combo);
        // findText matches the whole text and its case. A listed value is picked by its index, as
        // a user would pick it; an unlisted one can only be typed, which needs an editable combo
        // box.
        const int i = combo->findText(text);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else {
            ASSERT_TRUE(combo->isEditable()) << text.toStdString();
            combo->setEditText(text);
        }
    }

    std::unique_ptr<ObjectInspector> m_inspector;
};

// The cases share one form that is not reset between them, so every edit stays in the text for the
// cases after it. Each expected line is therefore one that no other case writes; a new case has to
// keep to that.
TEST_F(Inspector, EveryKindOfPropertyThroughItsEditorReachesTheText)
{
    struct Case {
        const char* component;
        const char* path;
        EditorKind kind;
        QString input;
        QString line; // in the saved text
    };
    // Two inputs are saved in another shape. Setting the single element Font.Style.fsItalic to
    // True writes the whole set, [fsItalic]. A shortcut is written as a number: Ctrl+S is 16384
    // for Ctrl plus 83 for the letter S, which gives 16467.
    const Case cases[] = {
        { "Button1", "Caption", EditorKind::Text, QStringLiteral("Привет"), QStringLiteral("Caption = 'Привет'") },
        { "Button1", "Tag", EditorKind::Integer, QStringLiteral("42"), QStringLiteral("Tag = 42") },
        { "Button1", "Enabled", EditorKind::Boolean, QStringLiteral("False"), QStringLiteral("Enabled = False") },
        { "Button1", "Align", EditorKind::Enumeration, QStringLiteral("alBottom"), QStringLiteral("Align = alBottom") },
        { "Button1", "Font.Style.fsItalic", EditorKind::SetElement, QStringLiteral("True"), QStringLiteral("Font.Style = [fsItalic]") },
        { "Button1", "Anchors", EditorKind::Text, QStringLiteral("[akLeft, akBottom]"), QStringLiteral("Anchors = [akLeft, akBottom]") },
        { "Panel1", "Color", EditorKind::Colour, QStringLiteral("clAqua"), QStringLiteral("Color = clAqua") },
        { "Button1", "Cursor", EditorKind::Cursor, QStringLiteral("crHandPoint"), QStringLiteral("Cursor = crHandPoint") },
        { "Button1", "PopupMenu", EditorKind::Reference, QStringLiteral("PopupMenu1"), QStringLiteral("PopupMenu = PopupMenu1") },
        { "Item1", "ShortCut", EditorKind::ShortCut, QStringLiteral("Ctrl+S"), QStringLiteral("ShortCut = 16467") },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        model()->select(c(QString::fromLatin1(k.component)));
        const QModelIndex index = m_inspector->properties()->indexOf(QString::fromLatin1(k.path));
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(m_inspector->properties()->editorKind(index), k.kind);
        // The depth is taken just before the edit, so the later check proves that the edit pushed
        // exactly one undo step, not merely that the text changed.
        const int steps = model()->undoStack()->count();
        edit(QString::fromLatin1(k.path), [&](QWidget* e) { typeIn(e, k.input); });
        EXPECT_TRUE(QString::fromUtf8(model()->save()).contains(k.line)) << model()->save().toStdString();
        EXPECT_EQ(model()->undoStack()->count(), steps + 1);
        // The row is looked up again because the edit may have rebuilt the model. The value shown
        // must equal the input as typed, even where the saved form differs, as with Ctrl+S and
        // 16467.
        EXPECT_EQ(m_inspector->properties()->valueText(m_inspector->properties()->indexOf(QString::fromLatin1(k.path))), k.input);
    }
}

TEST_F(Inspector, DialogsForListsFontsColoursCollectionsAndPictures)
{
    const QString png = path(QStringLiteral("logo.png"));
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(png));
    // Filled in by the font case and read after the loop, so it has to outlive the table whose
    // lambda refers to it.
    QString family;
    struct Case {
        const char* component;
        const char* path;
        EditorKind kind;
        std::function<void(QDialog*)> fill;
        QStringList lines;
    };
    // Every line in a case's list must appear in the saved text. The colour is stored with blue in
    // the high byte: red 0x12, green 0x34 and blue 0x56 make 0x563412, which is 5649426. The
    // picture is stored as hex, and 89504E47 is the first four bytes of a PNG file. Choosing a
    // font also writes ParentFont = False within the same undo step.
    const Case cases[] = {
        { "ListBox1", "Items", EditorKind::Lines,
          [](QDialog* d) { dynamic_cast<StringsDialog*>(d)->setLines({ QStringLiteral("Хлеб"), QStringLiteral("Сыр") }); },
          { QStringLiteral("Items = ("), QStringLiteral("'Хлеб'"), QStringLiteral("'Сыр')") } },
        { "Button1", "Font", EditorKind::Font,
          [&family](QDialog* d) {
              auto* dialog = dynamic_cast<QFontDialog*>(d);
              // The requested family may not be installed, in which case the dialog settles on
              // another one. That is why the family is read back from the dialog and not assumed.
              QFont f(QStringLiteral("DejaVu Serif"), 14);
              f.setBold(true);
              dialog->setCurrentFont(f);
              // The family as the dialog's list has it.
              family = dialog->currentFont().family();
          },
          { QStringLiteral("Font.Size = 14"), QStringLiteral("Font.Style = [fsBold]"), QStringLiteral("ParentFont = False") } },
        { "Panel1", "Color", EditorKind::Colour, [](QDialog* d) { dynamic_cast<QColorDialog*>(d)->setCurrentColor(QColor(0x12, 0x34, 0x56)); },
          { QStringLiteral("Color = 5649426") } },
        { "StatusBar1", "Panels", EditorKind::Collection,
          [](QDialog* d) {
              auto* dialog = dynamic_cast<CollectionDialog*>(d);
              // Two items are added and two properties set, yet the loop below still expects a
              // single undo step for the whole dialog.
              dialog->addItem();
              dialog->addItem();
              PropertyModel* items = dialog->itemProperties();
              EXPECT_TRUE(items->setValueText(items->indexOf(QStringLiteral("Width")), QStringLiteral("120")));
              EXPECT_TRUE(items->setValueText(items->indexOf(QStringLiteral("Text")), QStringLiteral("Итого")));
          },
          { QStringLiteral("Panels = <"), QStringLiteral("Width = 120"), QStringLiteral("Text = 'Итого'") } },
        { "Image1", "Picture.Data", EditorKind::Image, [&png](QDialog* d) { EXPECT_TRUE(dynamic_cast<ImageDialog*>(d)->loadFile(png)); },
          { QStringLiteral("Picture.Data = {89504E47") } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        model()->select(c(QString::fromLatin1(k.component)));
        PropertyModel* pm = m_inspector->properties();
        const QModelIndex index = pm->indexOf(QString::fromLatin1(k.path));
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(pm->editorKind(index), k.kind);
        const int steps = model()->undoStack()->count();
        int shown = 0;
        // This hook stands in for running the dialog modally: it fills the dialog and returns
        // true, as if OK had been pressed. It captures locals of this pass by reference, so it is
        // assigned anew for every case.
        m_inspector->runDialog = [&](QDialog* d) {
            ++shown;
            k.fill(d);
            return true;
        };
        // The "..." button of the row's editor opens the dialog.
        QStyleOptionViewItem option;
        // The editor is held by a smart pointer here because the button inside it has to stay
        // alive while the dialog opened by its click is handled.
        std::unique_ptr<QWidget> editor(m_inspector->delegate()->createEditor(m_inspector->propertyView()->viewport(), option, index));
        ASSERT_TRUE(editor);
        auto* button = editor->findChild<QAbstractButton*>(QStringLiteral("DialogButton"));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_EQ(shown, 1);
        const QString text = QString::fromUtf8(model()->save());
        for (const QString& line : k.lines)
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
        // A dialog is one undo step, whatever it set.
        EXPECT_EQ(model()->undoStack()->count(), steps + 1);
    }
    // Compares the component's own font with the family the dialog reported; the size and style
    // were already checked in the saved text.
    EXPECT_EQ(qobject_cast<vcl::Control*>(c(QStringLiteral("Button1")))->font()->name(), family);
    // A file that is no picture is refused and the picture stays.
    ImageDialog d(QByteArray("old"));
    // A failed load returns false and leaves the bytes given to the constructor untouched.
    EXPECT_FALSE(d.loadFile(png + QStringLiteral(".missing")));
    EXPECT_EQ(d.bytes(), QByteArray("old"));
}

TEST_F(Inspector, AValueTheComponentRefusesShowsItsMessageAndKeepsTheOldValue)
{
    model()->select(c(QStringLiteral("Button1")));
    QSignalSpy refused(m_inspector.get(), &ObjectInspector::refused);
    // Each input fails for its own reason: 1bad is no identifier because it starts with a digit,
    // Panel1 is taken by another component, many is not a number, and 99999999999 is beyond the
    // 32-bit maximum of 2147483647.
    const struct {
        const char* path;
        const char* input;
    } cases[] = { { "Name", "1bad" }, { "Name", "Panel1" }, { "Tag", "many" }, { "Left", "99999999999" } };
    // Comparing the whole saved text afterwards catches a change to any saved property, not only
    // to the ones edited.
    const QByteArray before = model()->save();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        // Clearing the spy makes the count belong to this input alone. The check asks for at least
        // one signal and leaves open how many a refusal sends.
        refused.clear();
        edit(QString::fromLatin1(k.path), [&](QWidget* e) { typeIn(e, QString::fromLatin1(k.input)); });
        EXPECT_GE(refused.count(), 1);
        EXPECT_FALSE(m_inspector->message().isEmpty());
    }
    EXPECT_EQ(model()->save(), before);
    EXPECT_EQ(m_inspector->properties()->valueText(m_inspector->properties()->indexOf(QStringLiteral("Name"))), QStringLiteral("Button1"));
}

TEST_F(Inspector, TheEventsTabOffersFittingProceduresAndMakesHandlers)
{
    // Button1Click takes only a Sender and KeyPressed takes a Sender and a var Char, so each fits
    // one of the two events checked. Total is a function and must be offered for neither.
    // KeyPressed has an empty body on purpose, which matters when empty handlers are removed at
    // the end.
    QString script = QStringLiteral("procedure Button1Click(Sender: TObject);\nbegin\n  Debug.Print('click');\nend;\n\n"
                                    "procedure KeyPressed(Sender: TObject; var Key: Char);\nbegin\nend;\n\n"
                                    "function Total(X: Integer): Integer;\nbegin\n  Result := X;\nend;\n\n"
                                    "begin\nend.");
    CodeDesigner* code = m_designer->code();
    // The first lambda reads the script and the second replaces it, so whatever the code designer
    // writes can be checked in the local string.
    code->setTextSource(QStringLiteral("DelphiScript"), [&script] { return script; }, [&script](const QString& t) { script = t; });
    model()->select(c(QStringLiteral("Button1")));
    EventModel* events = m_inspector->events();
    // The list starts with an empty entry, followed by the procedures that fit.
    EXPECT_EQ(events->choices(events->indexOf(QStringLiteral("OnClick"))), QStringList({ QString(), QStringLiteral("Button1Click") }));
    EXPECT_EQ(events->choices(events->indexOf(QStringLiteral("OnKeyPress"))), QStringList({ QString(), QStringLiteral("KeyPressed") }));
    EXPECT_EQ(events->procedureOf(events->indexOf(QStringLiteral("OnClick"))), QStringLiteral("Button1Click"));

    // Choosing a procedure in the list binds it.
    EventDelegate delegate;
    QStyleOptionViewItem option;
    const QModelIndex keyPress = events->indexOf(QStringLiteral("OnKeyPress"));
    std::unique_ptr<QWidget> editor(delegate.createEditor(m_inspector->eventView()->viewport(), option, keyPress));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(combo);
    combo->setCurrentIndex(combo->findText(QStringLiteral("KeyPressed")));
    delegate.setModelData(combo, events, keyPress);
    EXPECT_TRUE(model()->save().contains("OnKeyPress = KeyPressed"));

    // A double click on an unbound event makes the handler with the event's parameters.
    QSignalSpy requested(code, &CodeDesigner::handlerRequested);
    // The handler's name is the component's name plus the event's name without On: Button1 and
    // OnMouseDown give Button1MouseDown. The script gets the parameter names only, while the
    // signal carries the typed parameter list.
    ASSERT_TRUE(events->editHandler(events->indexOf(QStringLiteral("OnMouseDown"))));
    EXPECT_TRUE(model()->save().contains("OnMouseDown = Button1MouseDown"));
    EXPECT_TRUE(script.contains(QStringLiteral("procedure Button1MouseDown(Sender; Button; Shift; X; Y);\nbegin\n  \nend;"))) << script.toStdString();
    // This count must hold before front() is read, so it is an assertion that ends the test.
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.front().at(0).toString(), QStringLiteral("Button1MouseDown"));
    EXPECT_EQ(requested.front().at(1).toString(),
              QStringLiteral("(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X: Integer; Y: Integer)"));
    // A bound event's handler is shown, not made again.
    const QString once = script;
    ASSERT_TRUE(events->editHandler(events->indexOf(QStringLiteral("OnClick"))));
    EXPECT_EQ(script, once);

    // On save the handlers nobody filled go, with their bindings; the filled one stays.
    const QStringList removed = code->removeEmptyHandlers(model()->root());
    // The comparison is sensitive to order. KeyPressed goes although it was in the script from the
    // start, because an empty body decides, not who made the handler. Button1Click has a statement
    // and stays.
    EXPECT_EQ(removed, QStringList({ QStringLiteral("KeyPressed"), QStringLiteral("Button1MouseDown") }));
    EXPECT_FALSE(script.contains(QStringLiteral("Button1MouseDown")));
    EXPECT_FALSE(script.contains(QStringLiteral("KeyPressed")));
    EXPECT_TRUE(script.contains(QStringLiteral("procedure Button1Click")));
    const QByteArray text = model()->save();
    EXPECT_FALSE(text.contains("OnMouseDown"));
    EXPECT_FALSE(text.contains("OnKeyPress"));
    EXPECT_TRUE(text.contains("OnClick = Button1Click"));
}

// The same steps with a JavaScript source: the handler is written as a function with untyped
// parameters, and a function with a single parameter is offered for OnClick. The existing function
// must still open the script, so the new one is placed after it.
TEST_F(Inspector, TheEventsTabWritesHandlersInTheItemsLanguage)
{
    QString script = QStringLiteral("function Button1Click(Sender) {\n  Debug.Print('click');\n}\n");
    CodeDesigner* code = m_designer->code();
    code->setTextSource(QStringLiteral("JavaScript"), [&script] { return script; }, [&script](const QString& t) { script = t; });
    model()->select(c(QStringLiteral("Button1")));
    EventModel* events = m_inspector->events();
    EXPECT_EQ(events->choices(events->indexOf(QStringLiteral("OnClick"))), QStringList({ QString(), QStringLiteral("Button1Click") }));
    ASSERT_TRUE(events->editHandler(events->indexOf(QStringLiteral("OnMouseDown"))));
    EXPECT_TRUE(model()->save().contains("OnMouseDown = Button1MouseDown"));
    EXPECT_TRUE(script.contains(QStringLiteral("function Button1MouseDown(Sender, Button, Shift, X, Y) {\n"))) << script.toStdString();
    EXPECT_TRUE(script.startsWith(QStringLiteral("function Button1Click(Sender) {"))) << script.toStdString();
}

TEST_F(Inspector, TheHelpKeywordNamesTheMostBasicClassThatPublishesTheProperty)
{
    model()->select(c(QStringLiteral("Button1")));
    QTreeView* view = m_inspector->propertyView();
    // Caption is named with TButton itself, while Left and Tag lead to the ancestors TControl and
    // TComponent. A property inside another one, such as Font.Size, gives the component's class
    // alone.
    const struct {
        const char* path;
        const char* keyword;
    } cases[] = {
        { "Caption", "TButton,Caption" },
        { "Left", "TControl,Left" },
        { "Tag", "TComponent,Tag" },
        { "Font.Size", "TButton" },
    };
    for (const auto& k : cases) {
        // The current cell is put in the first column, whatever column indexOf returns.
        view->setCurrentIndex(m_inspector->properties()->indexOf(QString::fromLatin1(k.path)).siblingAtColumn(0));
        EXPECT_EQ(m_inspector->helpKeyword(), QString::fromLatin1(k.keyword)) << k.path;
    }
}

// Only saves pictures of both tabs and expects nothing of them. Events are run after each change
// so that the view is laid out before it is captured.
TEST_F(Inspector, ScreenshotOfTheInspector)
{
    model()->select(c(QStringLiteral("Button1")));
    m_inspector->propertyView()->expand(m_inspector->properties()->indexOf(QStringLiteral("Font")).siblingAtColumn(0));
    processEvents();
    saveArtifact(m_inspector.get(), QStringLiteral("inspector_properties.png"));
    m_inspector->showEvents(true);
    processEvents();
    saveArtifact(m_inspector.get(), QStringLiteral("inspector_events.png"));
}

} // namespace
} // namespace vmo::ide::test
