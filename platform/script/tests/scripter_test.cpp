/*
 * Scripts in three languages run through Scripter and are judged by what they leave behind:
 * globals read back with Evaluate, native objects they changed, or the error they raise. The usual
 * path is setScriptText, then Run, then Evaluate or callProcedure, because Run executes the main
 * block that gives the globals their values. TPanel is the native class the scripts work on, and
 * Bindings keeps it in the shared registry for part of a test. Two tests go below Scripter, to
 * Program's look-ups by name and to the stack limit an Engine holds for its thread.
 */
#include "platform/script/tests/helpers.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/script/debugger.h"
#include "platform/script/engine.h"
#include "platform/script/frontend.h"
#include "platform/script/program.h"

#include <QTimer>

#include <chrono>
#include <thread>

#include <pthread.h>
#include <unistd.h>

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace {

class TPanel : public QObject {
    Q_OBJECT
public:
    explicit TPanel(QObject* owner = nullptr) : QObject(owner) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    // The incoming value is overwritten with true first, so without a handler the answer is true
    // whatever the caller passed. With one, the handler's var parameter is read back from args[1]
    // after the call, which is how a script's CanClose := False reaches the caller.
    bool close(bool& canClose)
    {
        canClose = true;
        if (m_onCloseQuery) {
            // The order is that of the script handler's parameters, Sender and then CanClose; the
            // read-back below relies on CanClose being at index 1.
            Variant args[2] = { Variant(ObjectPtr(rtti::NativeObject::of(this))), Variant(canClose) };
            rtti::CallArgs a(args, 2);
            m_onCloseQuery(a);
            canClose = args[1].toBool();
        }
        return canClose;
    }
    // Public because the event binding in Bindings assigns it directly; an empty handler means
    // that nothing is linked.
    rtti::EventHandler m_onCloseQuery;

private:
    QString m_caption;
};

// Registers TPanel for as long as the object lives. Declared first in a test, it is destroyed
// last, so the class stays registered while the panels and scripters declared after it go away.
struct Bindings {
    Bindings()
    {
        rtti::ModuleScope scope("panels");
        rtti::ClassBinding<TPanel>("TPanel")
            .property("Caption", &TPanel::caption, &TPanel::setCaption)
            .method("Close", &TPanel::close)
            .event("OnCloseQuery", "TCloseQueryEvent", [](TPanel* p, rtti::EventHandler h) { p->m_onCloseQuery = std::move(h); });
    }
    // The module is found again by the name given to ModuleScope in the constructor, so the two
    // strings must stay the same.
    ~Bindings() { rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("panels")); }
};

// A program's routines and globals by name: the first of a name wins, nested routines and
// hidden globals are not found, the case rule is the language's, and what is added after a
// look-up is found by the next one.
TEST(Program, FindsRoutinesAndGlobalsByNameAsTheyAreAdded)
{
    Program p;
    // The index is taken before the push, so it equals the routine's position in the list. The
    // list owns the routine through a smart pointer; the raw pointer returned stays valid when the
    // list grows.
    const auto addRoutine = [&p](const QString& name, const Routine* parent = nullptr) {
        auto r = std::make_unique<Routine>();
        r->name = name;
        r->parent = parent;
        r->index = int(p.routines.size());
        p.routines.push_back(std::move(r));
        return p.routines.back().get();
    };
    const auto addGlobal = [&p](const QString& name, bool hidden = false) {
        GlobalInfo g;
        g.name = name;
        g.hidden = hidden;
        p.globals.push_back(std::move(g));
    };
    const Routine* outer = addRoutine(QStringLiteral("Outer"));
    addRoutine(QStringLiteral("Inner"), outer);
    // The hidden global still takes index 0, which is why Counter is expected at 1 below.
    addGlobal(QStringLiteral("$block"), true);
    addGlobal(QStringLiteral("Counter"));
    EXPECT_EQ(p.findRoutine(QStringLiteral("OUTER")), outer);
    EXPECT_EQ(p.findRoutine(QStringLiteral("Inner")), nullptr);
    EXPECT_EQ(p.findGlobal(QStringLiteral("$block")), -1);
    EXPECT_EQ(p.findGlobal(QStringLiteral("counter")), 1);
    // A failed look-up on purpose: if the miss were remembered, the same name added next would
    // stay unfound.
    EXPECT_EQ(p.findRoutine(QStringLiteral("Later")), nullptr);
    // Added after the look-ups above; a second of an existing name does not replace the first.
    const Routine* later = addRoutine(QStringLiteral("Later"));
    addRoutine(QStringLiteral("outer"));
    // A Cyrillic name at index 2, looked up below with its case swapped, shows that case folding
    // is not limited to ASCII.
    addGlobal(QStringLiteral("Ёлка"));
    addGlobal(QStringLiteral("COUNTER"));
    EXPECT_EQ(p.findRoutine(QStringLiteral("later")), later);
    EXPECT_EQ(p.findRoutine(QStringLiteral("Outer")), outer);
    EXPECT_EQ(p.findGlobal(QStringLiteral("ёЛКА")), 2);
    EXPECT_EQ(p.findGlobal(QStringLiteral("Counter")), 1);
    // A case-sensitive language sees the names as written.
    registerBuiltinLanguages();
    // The language is changed after look-ups have already been made, so results gathered under the
    // case-insensitive rule must not be reused. The order of adding was Outer, Inner, Later,
    // outer, hence routines[3] for the lower-case name; COUNTER is likewise the global at index 3,
    // no longer hidden behind Counter.
    p.frontend = findLanguage(QStringLiteral("JavaScript"));
    ASSERT_NE(p.frontend, nullptr);
    ASSERT_EQ(p.frontend->caseSensitivity(), Qt::CaseSensitive);
    EXPECT_EQ(p.findRoutine(QStringLiteral("outer")), p.routines[3].get());
    EXPECT_EQ(p.findRoutine(QStringLiteral("OUTER")), nullptr);
    EXPECT_EQ(p.findGlobal(QStringLiteral("COUNTER")), 3);
}

// The main thread's stack is found without asking the system for the process's mappings: the
// limit must be where the system's own description of the stack puts it.
TEST(Engine, StackLimitsAreThoseOfTheThreadsStacks)
{
    // Works out the limit for the calling thread: the lowest stack address plus a reserve of a
    // quarter of the stack, at most 1 MiB. An 8 MiB stack would give 2 MiB and is capped at 1 MiB;
    // a 2 MiB stack keeps 512 KiB.
    const auto expected = [] {
        pthread_attr_t attr;
        void* low = nullptr;
        size_t size = 0;
        EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        EXPECT_EQ(pthread_attr_getstack(&attr, &low, &size), 0);
        pthread_attr_destroy(&attr);
        return reinterpret_cast<uintptr_t>(low) + std::min<size_t>(size / 4, 1024 * 1024);
    };
    // On Linux the thread id equals the process id only on the main thread, and the first half of
    // the test is about that thread's stack.
    ASSERT_EQ(gettid(), getpid()) << "runs on the main thread";
    const uintptr_t onMain = Engine::current().stackLimit;
    const uintptr_t mainExpected = expected();
    EXPECT_NE(onMain, 0u);
    // The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping
    // round. A difference of up to 4096 bytes is accepted here, while the second thread below must
    // match exactly.
    EXPECT_LE(onMain > mainExpected ? onMain - mainExpected : mainExpected - onMain, 4096u);
    // The two start out different, so the final comparison fails if the thread sets neither of
    // them.
    uintptr_t onThread = 0, threadExpected = 1;
    std::thread([&] {
        onThread = Engine::current().stackLimit;
        threadExpected = expected();
    }).join();
    EXPECT_EQ(onThread, threadExpected);
}

TEST(Scripter, NameResolutionOrder)
{
    Bindings b;
    TPanel form;
    form.setCaption("form");
    TPanel button(&form);
    button.setObjectName("Button1");
    button.setCaption("btn");
    TPanel self;
    self.setCaption("self");
    TPanel other;
    other.setCaption("other");
    Scripter parent;
    parent.setScriptText("var Shared; function FromParent: String; begin Result := 'parent'; end; begin Shared := 'p'; end.");
    // The parent has to run before the child does, or Shared would not yet hold 'p'.
    parent.Run();

    Scripter s;
    s.parentScripterCallback = [&] { return &parent; };
    s.SetModule(&form);
    // The flag separates the two items: Self's members can be reached without a qualifier, while
    // Other is reached only by its name.
    s.AddItem("Self", true, rtti::VarFromObject(&self));
    s.AddItem("Other", false, rtti::VarFromObject(&other));
    // Form components, then form properties before Self's, named items, the parent
    // script, then the library.
    s.setScriptText("var R;\nbegin\n  R := Button1.Caption + '|' + Caption + '|' + Other.Caption + '|' + FromParent + Shared + '|' + IntToStr(Length('abc'));\nend.");
    s.Run();
    // Caption exists on both the form and Self, and the form wins. FromParent gives 'parent' and
    // Shared gives 'p', hence "parentp"; Length('abc') gives 3.
    EXPECT_EQ(s.Evaluate("R").toString(), "btn|form|other|parentp|3");
    // Without a form, Self's members are reached unqualified; locals beat everything.
    s.SetModule(nullptr);
    // The local Other hides the named item of the same name, giving 'local', and Caption now falls
    // through to Self, giving 'self'.
    s.setScriptText("var R; procedure P; var Other; begin Other := 'local'; R := Other + Caption; end; begin P; end.");
    s.Run();
    EXPECT_EQ(s.Evaluate("R").toString(), "localself");
}

// The script is loaded and run once, and its routines are then called again while the form's
// children change. The same name in the same compiled routine must therefore give different
// objects from one call to the next.
TEST(Scripter, FormComponentsComeBeforeFormPropertiesAndLaterOnesAreSeen)
{
    Bindings b;
    TPanel form;
    form.setCaption("form");
    TPanel fallback;
    fallback.setCaption("named item");
    Scripter s;
    s.SetModule(&form);
    s.AddItem("Label1", false, rtti::VarFromObject(&fallback));
    s.setScriptText("function Get: String; begin Result := Label1.Caption; end;\n"
                    "function Title: Variant; begin Result := Caption; end;\nbegin end.");
    s.Run();
    std::vector<Variant> none;
    EXPECT_EQ(s.callProcedure("Get", none).toString(), "named item");
    EXPECT_EQ(s.callProcedure("Title", none).toString(), "form");
    {
        // A component created after the name was resolved takes it over, and gives it
        // back when it goes.
        TPanel label(&form);
        label.setCaption("component");
        label.setObjectName("Label1");
        EXPECT_EQ(s.callProcedure("Get", none).toString(), "component");
        // Renaming is enough to lose the name: the component is still a child of the form, but
        // Label1 has to fall back to the named item.
        label.setObjectName("Label2");
        EXPECT_EQ(s.callProcedure("Get", none).toString(), "named item");
        label.setObjectName("Label1");
        EXPECT_EQ(s.callProcedure("Get", none).toString(), "component");
        // A component is found before a property of the form of the same name.
        TPanel caption(&form);
        caption.setObjectName("Caption");
        // Title returns whatever Caption resolves to, so now the result is the child object itself
        // and not the form's caption string.
        const Variant v = s.callProcedure("Title", none);
        ASSERT_TRUE(v.isObject());
        EXPECT_EQ(v.toObject()->qobject(), &caption);
    }
    // Both children were destroyed at the end of the block, which took them off the form, so both
    // names go back to their earlier meaning.
    EXPECT_EQ(s.callProcedure("Get", none).toString(), "named item");
    EXPECT_EQ(s.callProcedure("Title", none).toString(), "form");
    // Component models that keep their own owner lists report changes themselves.
    const uint64_t before = rtti::namesGeneration();
    // Only a change of the number is checked, not its size or direction.
    rtti::noteNamesChanged();
    EXPECT_NE(rtti::namesGeneration(), before);
}

// Scripts share live state here: b and c work on a's globals and routines, not on copies. The var
// parameter X must also write back across the border between two scripts.
TEST(Scripter, CrossScriptCallsThroughGetScriptRun)
{
    Scripter a;
    a.setScriptText("var Counter; procedure Bump(var X; Step); begin X := X + Step; Counter := Counter + 1; end;\nbegin Counter := 0; end.");
    a.Run();
    Scripter b;
    b.AddItem("Unit1", false, a.GetScriptRun());
    b.setScriptText("var R; begin R := 5; Unit1.Bump(R, 2); Unit1.Counter := Unit1.Counter + 10; end.");
    b.Run();
    // Bump adds 2 to 5, giving 7, and raises Counter from 0 to 1; the assignment in b then adds
    // 10, giving 11.
    EXPECT_EQ(b.Evaluate("R").toInt(), 7);
    EXPECT_EQ(a.Evaluate("Counter").toInt(), 11);
    // "uses" makes the unit's names reachable unqualified.
    Scripter c;
    c.AddItem("Unit1", false, a.GetScriptRun());
    c.setScriptText("uses Unit1;\nvar R; begin R := 1; Bump(R, 1); end.");
    c.Run();
    EXPECT_EQ(c.Evaluate("R").toInt(), 2);
}

TEST(Scripter, EventsByProcedureNameWriteBack)
{
    Bindings b;
    TPanel form;
    Scripter s;
    s.setLinkEvents(false);
    s.setScriptText("var Calls; procedure FormCloseQuery(Sender; var CanClose); begin Calls := Calls + 1; CanClose := False; end;\nbegin Calls := 0; end.");
    // The event is bound before the script has run, by the name of a procedure, and while linking
    // is off.
    s.bindEvent(&form, "OnCloseQuery", "FormCloseQuery", true);
    s.Run();
    bool can = true;
    form.close(can);
    EXPECT_TRUE(can); // linking is off
    s.setLinkEvents(true);
    // The same binding takes effect once linking is on, without being bound again. Calls ends at
    // 1, which shows that the first close did not reach the script.
    form.close(can);
    EXPECT_FALSE(can);
    EXPECT_EQ(s.Evaluate("Calls").toInt(), 1);
    // The event name is given in another case than when it was bound and must still match.
    EXPECT_TRUE(s.unbindEvent(&form, "onclosequery"));
    form.close(can);
    EXPECT_TRUE(can);
    EXPECT_TRUE(s.boundEvents().empty());
}

// A stop must not look like an error to the script. R tells the outcomes apart: 1000 means that it
// ended at the request, -1 that the except block caught it, -2 that execution went on after the
// try.
TEST(Scripter, StopEndsAnEndlessLoopInsideTryExcept)
{
    Scripter s;
    rtti::ModuleScope scope("stopper");
    // The bound routine holds a reference to s, so the module is unregistered at the end of the
    // test, before s is destroyed.
    rtti::bindProc("RequestStop", [&s] { s.Stop(); });
    s.setScriptText("var R; begin R := 0; try while True do begin R := R + 1; if R = 1000 then RequestStop; end; except R := -1; end; R := -2; end.");
    EXPECT_NO_THROW(s.Run());
    EXPECT_FALSE(s.isRunning());
    EXPECT_EQ(s.Evaluate("R").toInt(), 1000);
    rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("stopper"));
}

TEST(Scripter, AnInterruptFromAnotherThreadEndsTheRunningEntryOnly)
{
    Scripter s;
    // Taken on this thread and handed to the other one, because the engine to interrupt is the one
    // that runs the script here.
    Engine& engine = Engine::current();
    s.setScriptText("var R, N; procedure Spin; begin R := 0; try while True do R := R + 1; except R := -1; end; end;"
                    "procedure Count; begin N := N + 1; end; begin N := 0; end.");
    s.Run();
    std::thread other([&engine] {
        // The delay gives Spin time to enter its loop, so that the interrupt finds a script
        // running.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.interrupt();
    });
    std::vector<Variant> none;
    EXPECT_NO_THROW(s.callProcedure("Spin", none));
    other.join();
    EXPECT_GT(s.Evaluate("R").toInt(), 0); // not caught by the script's except
    // The entry that was ended has also used up the request; a flag left set could end the next
    // entry too.
    EXPECT_FALSE(engine.interrupted.load());
    // The next entry runs normally, and so does one after an interrupt nobody saw.
    s.callProcedure("Count", none);
    // Nothing is running at this point, so the request is withdrawn by hand before Count is called
    // again. N reaches 2 only if both calls ran to the end.
    engine.interrupt();
    engine.clearInterrupt();
    s.callProcedure("Count", none);
    EXPECT_EQ(s.Evaluate("N").toInt(), 2);
}

TEST(Scripter, NativeObjectsAreWeakAndUnregisteredModulesFailCleanly)
{
    // Allocated by hand because it has to be deleted while the script still refers to it.
    auto* p = new TPanel;
    {
        Bindings b;
        Scripter s;
        s.AddObjectToScript(p, "Panel1");
        s.setScriptText("var R; begin Panel1.Caption := 'x'; R := Panel1.Caption; end.");
        s.Run();
        EXPECT_EQ(s.Evaluate("R").toString(), "x");
        delete p;
        try {
            s.Evaluate("Panel1.Caption");
            FAIL();
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.message(), "object destroyed");
        }
    }
    // Bindings went out of scope with the block above, so TPanel is no longer registered. Adding
    // the object still works; the failure comes when the script uses a member.
    TPanel q;
    Scripter s;
    s.AddObjectToScript(&q, "Panel1");
    s.setScriptText("begin Panel1.Caption := 'x'; end.");
    try {
        s.Run();
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.message(), "TPanel has no member 'Caption'");
    }
}

TEST(Scripter, LongChainsOfValuesAreReleasedWithoutDeepRecursion)
{
    // 100,000 levels already overflow the stack when each release recurses into the next.
    struct ChainCase {
        const char* language;
        const char* script;
    };
    // Each script builds a chain through a different kind of link: property, prototype, array
    // element, captured variable, dictionary item, and the arrays of the other two languages. The
    // last statement drops the reference to the outermost value, which sets off the release of the
    // whole chain.
    const ChainCase cases[] = {
        { "JavaScript", "var o = {}, c = o;\nfor (var i = 0; i < 100000; i++) { c.n = {}; c = c.n; }\nc = null;\no = null;" },
        { "JavaScript", "var o = {};\nfor (var i = 0; i < 100000; i++) o = Object.create(o);\no = null;" },
        { "JavaScript", "var o = [];\nfor (var i = 0; i < 100000; i++) o = [o];\no = null;" },
        { "JavaScript",
          "var o = function () { return 0; };\nfunction wrap(g) { return function () { return g; }; }\n"
          "for (var i = 0; i < 100000; i++) o = wrap(o);\no = null;" },
        { "VBScript",
          "Dim o, c, n, i\nSet o = CreateObject(\"Scripting.Dictionary\")\nSet c = o\nFor i = 1 To 100000\n"
          "  Set n = CreateObject(\"Scripting.Dictionary\")\n  c.Add \"n\", n\n  Set c = n\nNext\nSet c = Nothing : Set n = Nothing\nSet o = Nothing\n" },
        { "VBScript", "Dim o, i\no = Array()\nFor i = 1 To 100000\n  o = Array(o)\nNext\no = Empty\n" },
        { "DelphiScript", "var o, i;\nbegin\n  o := VarArrayOf([]);\n  for i := 1 to 100000 do\n    o := VarArrayOf([o]);\n  o := Unassigned;\nend." },
    };
    for (const ChainCase& c : cases) {
        Scripter s;
        ASSERT_TRUE(s.SetLanguage(QString::fromLatin1(c.language)));
        s.setScriptText(QString::fromLatin1(c.script));
        try {
            s.Run();
        } catch (const ScriptError& e) {
            // Only script errors are reported here, with the language that failed. A stack
            // overflow would end the whole test program instead.
            ADD_FAILURE() << c.language << ": " << e.fullText().toStdString() << "\n" << c.script;
        }
    }
}

TEST(Scripter, CreateOleObjectGoesThroughTheHook)
{
    // No OLE factory is installed at this point, so the request fails with the error for an
    // unknown class.
    const Outcome o = evalExpr("CreateOleObject('Fiscal.Printer')");
    EXPECT_EQ(o.error, "Class not registered");
}

// Arguments are built one after the other; when one raises, those built before it are
// released (the sanitizer tree's leak check sees what is not), for few and many arguments.
TEST(Scripter, AnArgumentThatRaisesReleasesTheArgumentsBuiltBeforeIt)
{
    // In each script the name that is not declared comes last, after a string joined at run time.
    // Such a string is a value built for this call, so it is lost if the error path forgets it.
    // The longer lists have nine or ten arguments.
    const struct {
        const char* language;
        const char* script;
    } cases[] = {
        { "DelphiScript", "var L; begin L := TStringList.Create; L.Add('a' + IntToStr(1), Nope); end." },
        { "DelphiScript", "var L; begin L := TStringList.Create; L.Add('a' + IntToStr(1), 'b' + 'c', 3, 4, 5, 6, 7, 8, 9, Nope); end." },
        { "VBScript", "Option Explicit\nDim d\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\" & 1, nope" },
        { "VBScript", "Option Explicit\nMsgBox \"k\" & 1, nope" },
        { "JavaScript", "function f(a, b) { return a; }\nvar s = f('a' + 1, nope);" },
        { "JavaScript", "var s = String.fromCharCode(65, 66, 67, 68, 69, 70, 71, 'x' + 1, nope);" },
    };
    for (const auto& c : cases) {
        Scripter s;
        ASSERT_TRUE(s.SetLanguage(QString::fromLatin1(c.language)));
        s.setScriptText(QString::fromLatin1(c.script));
        EXPECT_THROW(s.Run(), ScriptError) << c.script;
    }
}

} // namespace

#include "scripter_test.moc"
