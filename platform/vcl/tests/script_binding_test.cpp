// Stored event names bound to DelphiScript and VBScript procedures, by-reference arguments
// coming back into the component, and a run-time package's class used from a script across
// unloading.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/package_loader.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"

#include "platform/rtti/registration.h"
#include "platform/script/error.h"
#include "platform/script/scripter.h"

#include <QTemporaryDir>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Binds every stored event of the form and its components, as running an item does.
void bindStoredEvents(script::Scripter& s, Component* form)
{
    // The form comes first, then its components, so handlers stored on the form itself are bound
    // along with those of its children.
    std::vector<Component*> all { form };
    all.insert(all.end(), form->components().begin(), form->components().end());
    // The last argument to bindEvent is true for every event except OnCreate, whose name is
    // compared without regard to case.
    for (Component* c : all)
        for (const auto& [event, proc] : c->eventBindings())
            s.bindEvent(c, event, proc, event.compare(QLatin1String("OnCreate"), Qt::CaseInsensitive) != 0);
}

// A script variable decides whether the form may close, so each step shows that values pass both
// ways between component and script.
TEST(ScriptBinding, StoredProceduresRunWithByReferenceArguments)
{
    const QByteArray stream = "component-text 1\n"
                              "object Till: TForm\n"
                              "  OnCloseQuery = TillCloseQuery\n"
                              "  OnKeyPress = TillKeyPress\n"
                              "  object Pay: TButton\n"
                              "    Caption = 'Pay'\n"
                              "    OnClick = PayClick\n"
                              "  end\n"
                              "end\n";
    // Created without an owner, so the unique_ptr alone deletes the form and, with it, the button.
    std::unique_ptr<Component> root(createFromStream(stream, nullptr));
    auto* form = qobject_cast<Form*>(root.get());
    ASSERT_TRUE(form);
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    s.SetModule(form);
    s.AddItem(QStringLiteral("Self"), true, rtti::VarFromObject(form));
    // Paid links the procedures: the main block sets it to False, PayClick to True, and
    // TillCloseQuery copies it into the by-reference CanClose.
    s.setScriptText(QStringLiteral("var Paid;\n"
                                   "procedure TillCloseQuery(Sender: TObject; var CanClose: Boolean);\n"
                                   "begin CanClose := Paid; end;\n"
                                   "procedure TillKeyPress(Sender: TObject; var Key: Char);\n"
                                   "begin if Key = 'q' then Key := 'Q'; end;\n"
                                   "procedure PayClick(Sender: TObject);\n"
                                   "begin Paid := True; Pay.Caption := 'Paid'; end;\n"
                                   "begin Paid := False; end."));
    // Binding needs the script text in place. Events are linked only after Run, so that no handler
    // can fire before the main block has given Paid its first value.
    bindStoredEvents(s, form);
    s.Run();
    s.setLinkEvents(true);

    // Paid is still False, so the handler writes False into CanClose and the close is refused. The
    // click turns it to True, and the same question then succeeds.
    EXPECT_FALSE(form->closeQuery());
    form->comp<Button>(QStringLiteral("Pay"))->click();
    EXPECT_EQ(form->comp<Button>(QStringLiteral("Pay"))->text(), "Paid");
    EXPECT_TRUE(form->closeQuery());
    // A named variable is needed, since the event takes the key by reference: the script's
    // assignment replaces q with Q in it.
    QChar key = u'q';
    form->OnKeyPress(form, key);
    EXPECT_EQ(key, u'Q');
    s.setLinkEvents(false);
    EXPECT_TRUE(form->closeQuery()); // unhooked: nobody refuses
}

// VBScript on the component library: For Each over a string list and over a form's
// components, and a by-reference Char coming back from a handler with no ByRef written.
TEST(ScriptBinding, VBScriptWalksStringListsAndComponents)
{
    // Pay comes before Total in the text, and the result expected below relies on the loop
    // visiting them in that order.
    const QByteArray stream = "component-text 1\n"
                              "object Till: TForm\n"
                              "  OnKeyPress = TillKeyPress\n"
                              "  object Pay: TButton\n"
                              "  end\n"
                              "  object Total: TLabel\n"
                              "  end\n"
                              "end\n";
    std::unique_ptr<Component> root(createFromStream(stream, nullptr));
    auto* form = qobject_cast<Form*>(root.get());
    ASSERT_TRUE(form);
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("VBScript")));
    s.SetModule(form);
    s.AddItem(QStringLiteral("Self"), true, rtti::VarFromObject(form));
    // R collects the walk. The list is not sorted, so b and a join as added to "ba"; after the bar
    // each component adds its name, its type name and a comma.
    s.setScriptText(QStringLiteral("Dim R, L, x, c\n"
                                   "Sub TillKeyPress(Sender, Key)\n"
                                   "  If Key = \"q\" Then Key = \"Q\"\n"
                                   "End Sub\n"
                                   "Set L = TStringList.Create\n"
                                   "L.Add \"b\" : L.Add \"a\"\n"
                                   "For Each x In L\n  R = R & x\nNext\n"
                                   "R = R & \"|\"\n"
                                   "For Each c In Self\n  R = R & c.Name & TypeName(c) & \",\"\nNext\n"
                                   "L.Free\n"));
    // Only the form has a stored event here, so its OnKeyPress is the one binding made.
    bindStoredEvents(s, form);
    s.Run();
    s.setLinkEvents(true);
    // Script variables keep their values after Run, so Evaluate can read R by name.
    EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toString(), "ba|PayTButton,TotalTLabel,");
    QChar key = u'q';
    form->OnKeyPress(form, key);
    EXPECT_EQ(key, u'Q');
}

// The same script text is run before loading, while loaded, after unloading and after loading
// again, and has to fail or succeed accordingly.
TEST(ScriptBinding, PackageClassesComeAndGoForScripts)
{
    TDCPackageLoader loader;
    loader.addTrustedFolder(QStringLiteral(VCL_TEST_PACKAGE_DIR));
    // The false registers the package without loading it: it has an index, but its class and
    // constant are still unknown to scripts.
    const int index = loader.RegisterPackage(QStringLiteral("vcl_test_package"), false);
    Form form;
    const QString text = QStringLiteral("var S, R;\n"
                                        "begin\n"
                                        "  S := TScaleSim.Create(Form);\n"
                                        "  S.Weight := 1250;\n"
                                        "  R := S.Tare(250) + ScaleMaxGrams;\n"
                                        "end.");
    // Every run gets a new Scripter, so nothing prepared while the package was loaded is carried
    // over to a run after it has gone. The form is shared, and it keeps the scales that the
    // scripts create.
    auto run = [&] {
        script::Scripter s;
        s.SetLanguage(QStringLiteral("DelphiScript"));
        s.AddItem(QStringLiteral("Form"), false, rtti::VarFromObject(&form));
        s.setScriptText(text);
        s.Run();
        return s.Evaluate(QStringLiteral("R")).toInt();
    };
    EXPECT_THROW(run(), script::ScriptError); // not loaded yet
    loader.SetPackageLoaded(index, true);
    // 1250 less the tare of 250 is 1000, and the package's constant adds 15000, so both the class
    // and the constant were in reach.
    EXPECT_EQ(run(), 16000);
    // The script never frees its scale, and the Scripter has already gone. The scale lives on
    // because the form owns it, until the unload below removes it and the count falls to 0.
    EXPECT_EQ(form.componentCount(), 1);
    loader.SetPackageLoaded(index, false);
    EXPECT_EQ(form.componentCount(), 0);
    EXPECT_THROW(run(), script::ScriptError);
    loader.SetPackageLoaded(index, true);
    EXPECT_EQ(run(), 16000);
    // Called while the form still exists, so the scale of the last run is taken from its owner
    // before the package goes.
    loader.UnRegisterPackages();
}

// The script front-end carries a small string list of its own; with the component library
// present, scripts must get the library's (sorted-aware, with change events) and nothing of
// the stand-in's members may stay on the class.
TEST(ScriptBinding, ScriptsGetTheComponentLibrarysStringList)
{
    // No form and no module are given: TStringList has to be found through the registered classes
    // alone.
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    s.setScriptText(QStringLiteral("var L, N, Name;\n"
                                   "begin\n"
                                   "  L := TStringList.Create;\n"
                                   "  L.BeginUpdate;\n"
                                   "  L.Add('b'); L.Add('a=1');\n"
                                   "  L.EndUpdate;\n"
                                   "  L.Sorted := True;\n"
                                   "  N := L.Count; Name := L.Names[0];\n"
                                   "  L.Free;\n"
                                   "end."));
    s.Run();
    // Both lines were added before Sorted was switched on, which must reorder them: a=1 moves
    // ahead of b, so Names[0] is the part before the equals sign, a. Left in the order of adding,
    // the first line would be b, which has no name part.
    EXPECT_EQ(s.Evaluate(QStringLiteral("N")).toInt(), 2);
    EXPECT_EQ(s.Evaluate(QStringLiteral("Name")).toString(), "a");
    const rtti::ClassInfo* info = rtti::Registry::instance().findClass(QStringLiteral("TStringList"));
    ASSERT_TRUE(info);
    // Comparing meta-object addresses shows which C++ class stands behind the script name,
    // something equal behaviour could not prove.
    EXPECT_EQ(info->meta, &StringList::staticMetaObject);
}

// Streams as scripts use them: text in and out of a string stream, positions, a copy into a
// memory stream saved to a file and read back through a file stream; the errors name what
// went wrong.
TEST(ScriptBinding, StreamsOfTextMemoryAndFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // Ends in a slash because the script joins file names straight onto it.
    s.AddItem(QStringLiteral("Folder"), false, Variant(dir.path() + QStringLiteral("/")));
    // Size is read before anything is appended. Seeking 3 back from the end of the 9 characters
    // lands on 6, so the read gives tea. Position then moves to the end so that writing appends.
    // CopyFrom with a count of 0 takes the whole source from its start, wherever it stood. The
    // file is saved before the file stream opens it.
    s.setScriptText(QStringLiteral("var S, M, F, Text, Tail, Size, Back, Missing, Outside;\n"
                                   "begin\n"
                                   "  S := TStringStream.Create('bread;tea');\n"
                                   "  Size := S.Size;\n"
                                   "  S.Seek(-3, soFromEnd);\n"
                                   "  Tail := S.ReadString(3);\n"
                                   "  S.Position := S.Size;\n"
                                   "  S.WriteString(';Сыр');\n"
                                   "  Text := S.DataString;\n"
                                   "  M := TMemoryStream.Create;\n"
                                   "  M.CopyFrom(S, 0);\n"
                                   "  M.SaveToFile(Folder + 'copy.txt');\n"
                                   "  F := TFileStream.Create(Folder + 'copy.txt', fmOpenRead or fmShareDenyNone);\n"
                                   "  Back := F.ReadString(F.Size);\n"
                                   "  F.Free; M.Free;\n"
                                   "  try F := TFileStream.Create(Folder + 'none.txt', fmOpenRead); except on E: Exception do Missing := E.ClassName + ': ' + E.Message; end;\n"
                                   "  try S.Position := 1000; except on E: Exception do Outside := E.Message; end;\n"
                                   "  S.Free;\n"
                                   "end."));
    s.Run();
    EXPECT_EQ(s.Evaluate(QStringLiteral("Size")).toInt(), 9);
    EXPECT_EQ(s.Evaluate(QStringLiteral("Tail")).toString(), QStringLiteral("tea"));
    // The appended text is Cyrillic, so this and the next check also cover characters beyond
    // ASCII, first in memory and then after the trip through the file.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Text")).toString(), QStringLiteral("bread;tea;Сыр"));
    EXPECT_EQ(s.Evaluate(QStringLiteral("Back")).toString(), QStringLiteral("bread;tea;Сыр"));
    const QString missing = s.Evaluate(QStringLiteral("Missing")).toString();
    // The script joined class name and message, so the prefix proves the exception's class and the
    // rest that it names the file.
    EXPECT_TRUE(missing.startsWith(QStringLiteral("EFOpenError: ")) && missing.contains(QStringLiteral("none.txt"))) << missing.toStdString();
    // 1000 lies far beyond the end of the short text; the position is refused, and the message
    // repeats the number asked for.
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Outside")).toString().contains(QStringLiteral("1000")));
}

} // namespace
