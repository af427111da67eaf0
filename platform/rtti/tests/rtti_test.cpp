/*
 * Exercises the registry from registration to use: a native class is bound to names, its members
 * are found through a Dispatch as a MemberRef, and that reference is then read, written or called.
 * The fixture registers the gadget classes, an event type and some globals under one module for
 * its tests and removes that module afterwards; the remaining tests do their own registering and
 * cleaning up. They share the one Registry::instance(), so an entry left behind by one test would
 * be seen by the next. The last tests cover the text notation for method types and parameter
 * lists, and the registration routines that take names as strings.
 */
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"

#include <gtest/gtest.h>

using namespace vmo;
using namespace vmo::rtti;

namespace {

// The native object behind the bindings. Speed is a Q_PROPERTY that the fixture does not bind, so
// that reading it tests the way through the meta-object; the other members are reached through
// explicit bindings.
class TGadget : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Speed READ speed WRITE setSpeed)
public:
    // Q_INVOKABLE puts the constructor into the meta-object, so an instance can be created from
    // staticMetaObject alone. The test that registers the class by meta-object expects a factory
    // for it.
    Q_INVOKABLE explicit TGadget(QObject* owner = nullptr) : QObject(owner) { }
    int speed() const { return m_speed; }
    void setSpeed(int s) { m_speed = s; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    // QStringList::value gives an empty string for an index outside the list, so reading an item
    // that was never set is not an error.
    QString item(int i) const { return m_items.value(i); }
    void setItem(int i, const QString& v)
    {
        // Pads with empty strings until the index exists. Setting item 1 on an empty list appends
        // twice and then overwrites the second entry, leaving item 0 empty.
        while (m_items.size() <= i)
            m_items << QString();
        m_items[i] = v;
    }
    // Moves the date a day on and reports whether it was a weekend.
    bool nextDay(QDateTime& when, bool& weekend)
    {
        // Must come before the date is advanced, since the answer is about the day passed in. Qt
        // numbers Monday 1 to Sunday 7, so 6 and 7 are the weekend.
        weekend = when.date().dayOfWeek() >= 6;
        when = when.addDays(1);
        return true;
    }
    // The cast drops the fraction: add(2, 3.4) is 2 + 3 = 5.
    int add(int a, double b) { return a + int(b); }
    // Raises the close event the way a native control would: the handler gets the sender and the
    // flag, and whatever it wrote to the flag is handed to the caller.
    void fire(bool& canClose)
    {
        // Without a handler canClose keeps the value the caller gave it.
        if (!m_onClose)
            return;
        // The order follows the event type registered in SetUp, Sender and then CanClose, so a
        // handler writes its answer to index 1.
        Variant args[2] = { Variant(ObjectPtr(NativeObject::of(this))), Variant(canClose) };
        CallArgs a(args, 2);
        m_onClose(a);
        // CallArgs works on this array, so a writeBack in the handler shows up here. A handler
        // that writes nothing leaves the original value.
        canClose = args[1].toBool();
    }
    // Public because the OnClose binding moves the handler straight into it. An empty function
    // means that no handler is installed.
    EventHandler m_onClose;

private:
    int m_speed = 0;
    QString m_caption;
    QStringList m_items;
};

// Declares no members of its own, so whatever a test finds on it beyond the built-in names was
// inherited from TGadget.
class TSubGadget : public TGadget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSubGadget(QObject* owner = nullptr) : TGadget(owner) { }
};

// Reads a property or calls a method by name, as a script expression would. The arguments are
// taken by value, so a by-reference result stays in the local copy; tests that check write-back
// build their own CallArgs.
Variant getMember(const Variant& obj, const QString& name, std::vector<Variant> args = {})
{
    Dispatch* d = dispatchOf(obj);
    MemberRef ref;
    // An unknown name throws here because ASSERT macros need a function returning void, and this
    // one returns a value.
    if (!d || !d->lookup(name, ref))
        throw Error(QStringLiteral("unknown ") + name);
    CallArgs a(args.data(), int(args.size()));
    return d->get(ref, a);
}

void setMember(const Variant& obj, const QString& name, const Variant& value, std::vector<Variant> args = {})
{
    Dispatch* d = dispatchOf(obj);
    MemberRef ref;
    // A failed ASSERT leaves this helper but not the test that called it. An Error from set passes
    // through to the caller, which the read-only check on Doubled relies on.
    ASSERT_TRUE(d && d->lookup(name, ref)) << name.toStdString();
    CallArgs a(args.data(), int(args.size()));
    d->set(ref, a, value);
}

// Registers the gadget module afresh for each test, so a test may unregister parts of it, or the
// whole, without affecting the next one.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be alive during the registrations below: they name no module and take the current
        // one. TearDown finds the entries again by this module name.
        ModuleScope scope(QStringLiteral("gadgets"));
        // defaultValue and isDefault qualify the member added just before them, so their place in
        // the chain matters. Doubled is given a getter alone and is therefore read-only.
        ClassBinding<TGadget>("TGadget", "TObject")
            .factory()
            .property("Caption", &TGadget::caption, &TGadget::setCaption)
            .defaultValue(QStringLiteral(""))
            .property("Doubled", [](TGadget* g) { return g->speed() * 2; })
            .indexed("Items", &TGadget::item, &TGadget::setItem)
            .isDefault()
            .method("NextDay", &TGadget::nextDay)
            .method("Add", &TGadget::add)
            .method("Twice", [](TGadget*, const QString& s) { return s + s; })
            .event("OnClose", "TCloseQueryEvent", [](TGadget* g, EventHandler h) { g->m_onClose = std::move(h); });
        // No base name is passed here, yet the class is expected to inherit from TGadget.
        ClassBinding<TSubGadget>("TSubGadget").factory();
        RegisterEvent("TCloseQueryEvent", "Sender: TObject; var CanClose: Boolean");
        bindProc("Triple", [](int x) { return 3 * x; });
        // The handle is kept so that a test can remove this one constant without unregistering the
        // module.
        m_const = RegisterConst("cGadgetMax", Variant(99));
        // Both functions capture the fixture, so the variable must be gone before the fixture is
        // destroyed. TearDown runs ahead of the destructor and sees to that.
        RegisterVar("GadgetCount", [this] { return Variant(m_count); }, [this](const Variant& v) { m_count = v.toInt(); });
    }
    void TearDown() override { Registry::instance().unregisterModule(Registry::instance().moduleId("gadgets")); }

    int m_const = 0;
    int m_count = 5;
};

// Follows values through the binding in both directions: name lookup ignoring case, argument
// conversion, indexed access, and by-reference parameters returned to the caller.
TEST_F(RegistryTest, PropertiesMethodsAndByReferenceWriteBack)
{
    TGadget g;
    const Variant v = VarFromObject(&g);
    setMember(v, "caption", Variant("Till 1"));
    EXPECT_EQ(g.caption(), "Till 1");
    g.setSpeed(21);
    EXPECT_EQ(getMember(v, "DOUBLED").toInt(), 42);
    // The lookup succeeds, as the property exists; it is the missing setter that raises the error.
    EXPECT_THROW(setMember(v, "Doubled", Variant(1)), Error);
    EXPECT_EQ(getMember(v, "Speed").toInt(), 21); // a Q_PROPERTY without a registration

    setMember(v, "Items", Variant("b"), { Variant(1) });
    EXPECT_EQ(getMember(v, "Items", { Variant(1) }).toString(), "b");
    Dispatch* d = dispatchOf(v);
    MemberRef def;
    // The default member must lead to Items, so reading it with index 1 gives the value stored by
    // name above.
    ASSERT_TRUE(d->defaultMember(def));
    Variant idx[] = { Variant(1) };
    CallArgs ia(idx, 1);
    EXPECT_EQ(d->get(def, ia).toString(), "b");

    // By-reference date and Boolean come back to the caller; the result is the return value.
    MemberRef next;
    ASSERT_TRUE(d->lookup("nextday", next));
    Variant args[] = { Variant::fromDate(encodeDate(2024, 6, 1)), Variant(false) }; // a Saturday
    CallArgs ca(args, 2);
    EXPECT_TRUE(d->call(next, ca).toBool());
    // One bit per argument written back: bit 0 for the date and bit 1 for the Boolean, 1 + 2 = 3.
    EXPECT_EQ(ca.written, 3u);
    EXPECT_DOUBLE_EQ(args[0].toDate(), encodeDate(2024, 6, 2));
    EXPECT_TRUE(args[1].toBool());

    // The text "2" becomes the integer 2, and 3.4 arrives as a double that add cuts to 3, which
    // gives 5.
    EXPECT_EQ(getMember(v, "Add", { Variant("2"), Variant(3.4) }).toInt(), 5); // converted to the parameter types
    EXPECT_EQ(getMember(v, "Twice", { Variant("ab") }).toString(), "abab");
    // The argument count has to match exactly for a method without optional parameters: one too
    // few and one too many both raise an error.
    EXPECT_THROW(getMember(v, "Add", { Variant(1) }), Error);
    EXPECT_THROW(getMember(v, "Add", { Variant(1), Variant(2), Variant(3) }), Error);
}

// Goes from the class to its event, from there by type name to the parameter list, and then fires
// the event with a handler installed through the registry.
TEST_F(RegistryTest, EventsCarryTheirTypeAndWriteBack)
{
    const ClassInfo* cls = Registry::instance().findClass("tgadget");
    ASSERT_TRUE(cls);
    const auto events = Registry::instance().allEvents(cls);
    ASSERT_EQ(events.size(), 1u);
    const EventTypePtr type = Registry::instance().eventType(events[0]->typeName);
    ASSERT_TRUE(type);
    ASSERT_EQ(type->params.size(), 2u);
    EXPECT_EQ(type->params[1].name, "CanClose");
    // The flag comes from the word "var" in the text registered in SetUp; the Sender before it has
    // none.
    EXPECT_TRUE(type->params[1].byRef);
    EXPECT_EQ(type->params[1].type.kind, TypeKind::Boolean);

    TGadget g;
    events[0]->set(&g, [](CallArgs& a) { a.writeBack(1, Variant(false)); });
    // Starts as true so that the false written by the handler can be told from an untouched flag.
    bool canClose = true;
    g.fire(canClose);
    EXPECT_FALSE(canClose);
}

// Covers the life of globals: lookup, hiding by a newer entry of the same name, removal by handle
// and removal with the module.
TEST_F(RegistryTest, GlobalsAndUnregisteringAModule)
{
    Registry& r = Registry::instance();
    const GlobalEntry* triple = r.findGlobal("TRIPLE");
    // The kind must be checked before the cast below, because info is an untyped pointer whose
    // real type depends on it.
    ASSERT_TRUE(triple && triple->kind == GlobalKind::Procedure);
    Variant a[] = { Variant(4) };
    CallArgs ca(a, 1);
    EXPECT_EQ(invokeProc(*static_cast<const ProcInfo*>(triple->info.get()), ca).toInt(), 12);

    const GlobalEntry* var = r.findGlobal("gadgetcount");
    ASSERT_TRUE(var && var->kind == GlobalKind::Variable);
    static_cast<const VarInfo*>(var->info.get())->set(Variant(7));
    EXPECT_EQ(m_count, 7);

    // A core constant of the same name is hidden by the package and comes back after it.
    const int core = r.registerConst("cShared", Variant(1), 0);
    {
        ModuleScope scope("gadgets");
        RegisterConst("cShared", Variant(2));
    }
    // The newest entry of a name wins, so the package's 2 hides the core's 1.
    EXPECT_EQ(static_cast<const ConstInfo*>(r.findGlobal("cShared")->info.get())->value.toInt(), 2);

    UnregisterConst(m_const);
    EXPECT_FALSE(r.findGlobal("cGadgetMax"));

    const uint64_t gen = r.generation();
    // The constant removed by handle above no longer counts; the classes, their members and the
    // other globals still bring the total over 5.
    EXPECT_GT(r.unregisterModule(r.moduleId("gadgets")), 5);
    EXPECT_GT(r.generation(), gen);
    EXPECT_FALSE(r.findClass("TGadget"));
    EXPECT_FALSE(r.findGlobal("Triple"));
    EXPECT_FALSE(r.findGlobal("GadgetCount"));
    EXPECT_FALSE(r.eventType("TCloseQueryEvent"));
    // With the package's entry gone the core's value 1 is visible again.
    EXPECT_EQ(static_cast<const ConstInfo*>(r.findGlobal("cShared")->info.get())->value.toInt(), 1);
    r.unregisterHandle(core);

    TGadget g;
    const DispatchPtr d = GetObjectDispatch(&g);
    MemberRef ref;
    // A native object can still be wrapped after its class was unregistered, but Caption existed
    // through the binding alone and is no longer found. TearDown then unregisters the emptied
    // module once more.
    EXPECT_FALSE(d->lookup("Caption", ref));
}

TEST_F(RegistryTest, WrappersAreWeakAndShared)
{
    // Created on the heap so that it can be deleted while two wrappers still refer to it.
    auto* g = new TGadget;
    const Variant a = VarFromObject(g);
    const Variant b = VarFromObject(g);
    EXPECT_TRUE(a.identical(b));
    EXPECT_EQ(VarToObject(a), g);
    delete g;
    // A try block instead of EXPECT_THROW, because the message matters: it must report the
    // destroyed object and not an unknown member.
    try {
        getMember(a, "Caption");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "object destroyed");
    }
    EXPECT_THROW(VarToObject(a), Error);
    // Null converts to a null pointer without an error, unlike a wrapper whose object has been
    // destroyed.
    EXPECT_EQ(VarToObject(Variant::null()), nullptr);
}

// Creates an object through a class reference as a script would, then checks inherited members and
// who owns the result.
TEST_F(RegistryTest, ClassReferencesCreateAndInheritMembers)
{
    const ClassInfo* sub = Registry::instance().findClass("TSubGadget");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(Registry::instance().inherits(sub, "TGadget"));
    auto cls = ClassReference::of(sub);
    MemberRef create;
    ASSERT_TRUE(cls->lookup("Create", create));
    // With no arguments there is no owner, so the new object has no parent and its lifetime hangs
    // on the Variant holding it.
    CallArgs none;
    Variant obj = cls->call(create, none);
    // QPointer turns null when the object is destroyed, which makes the deletion visible further
    // down without touching freed memory.
    QPointer<QObject> q = VarToObject(obj);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->parent(), nullptr);
    setMember(obj, "Caption", Variant("x"));
    EXPECT_EQ(getMember(obj, "ClassName").toString(), "TSubGadget");
    // An object a script created without an owner goes with its last reference.
    obj = Variant();
    EXPECT_TRUE(q.isNull());

    const int index = GetClassInfoIndex("tsubgadget");
    ASSERT_GE(index, 0);
    const RegisteredClassInfo info = GetRegisteredClassInfo(index);
    // These three names were registered on TGadget, so the class information has to include
    // members of the ancestors.
    EXPECT_TRUE(info.properties.contains("Caption"));
    EXPECT_TRUE(info.methods.contains("NextDay"));
    EXPECT_TRUE(info.events.contains("OnClose"));
}

// Registers a class from its meta-object alone and adds a method described by text, then checks
// the parser of such texts on a table of cases.
TEST(RegistrationNames, MetaObjectClassesAndMethodTypes)
{
    {
        ModuleScope scope("meta");
        RegisterClassesInScript({ &TGadget::staticMetaObject });
        RegRegisterMethod("TGadget", "Bump", "(var N: Integer; Step: Integer): Boolean", [](QObject*, CallArgs& a) {
            // The first parameter is declared var, so the sum 5 + 2 = 7 goes back into the
            // caller's argument while the Boolean is the return value.
            a.writeBack(0, Variant(a[0].toInt() + a[1].toInt()));
            return Variant(true);
        });
    }
    Registry& r = Registry::instance();
    const ClassInfo* cls = r.findClass("TGadget");
    ASSERT_TRUE(cls && cls->factory);
    // Speed is the one property TGadget declares with Q_PROPERTY; the objectName inherited from
    // QObject must not be listed.
    ASSERT_EQ(r.publishedProperties(cls).size(), 1u);
    EXPECT_EQ(r.publishedProperties(cls)[0]->name, "Speed");

    TGadget g;
    const Variant v = VarFromObject(&g);
    Dispatch* d = dispatchOf(v);
    MemberRef ref;
    ASSERT_TRUE(d->lookup("bump", ref));
    Variant args[] = { Variant("5"), Variant(2) };
    CallArgs ca(args, 2);
    d->call(ref, ca);
    EXPECT_EQ(args[0].toInt(), 7);
    // Bit 0 alone: N was written back and Step was not.
    EXPECT_EQ(ca.written, 1u);
    // There is no fixture here to clean up, and the next test to register TGadget would otherwise
    // meet these members.
    r.unregisterModule(r.moduleId("meta"));
    EXPECT_FALSE(r.findClass("TGadget"));

    // Both the parameter list and the result may be left out: no result means Void, and a
    // parameter without a colon is a bare type.
    struct Case {
        const char* text;
        int params;
        TypeKind result;
        bool firstByRef;
    } cases[] = {
        { "", 0, TypeKind::Void, false },
        { ": Boolean", 0, TypeKind::Boolean, false },
        { "(var Modified: Boolean): Boolean", 1, TypeKind::Boolean, true },
        { "(A, B: Integer; const S: String)", 3, TypeKind::Void, false },
        { "(TDateTime; Char): TModalResult", 2, TypeKind::Integer, false },
        { "(Item: TItem; Count: Integer): IDispatch", 2, TypeKind::Object, false },
    };
    for (const Case& c : cases) {
        ParamList p;
        TypeRef t;
        parseMethodType(c.text, p, t);
        EXPECT_EQ(int(p.size()), c.params) << c.text;
        EXPECT_EQ(t.kind, c.result) << c.text;
        // A case without parameters has no first entry to look at.
        if (!p.empty()) {
            EXPECT_EQ(p[0].byRef, c.firstByRef) << c.text;
        }
    }
    ParamList p;
    TypeRef t;
    // An opening parenthesis that is never closed is an error, not a shorter list.
    EXPECT_THROW(parseMethodType("(Integer", p, t), Error);
}

// Parameter lists in the compact notation: names, kinds, passing and the type names kept.
TEST(RegistrationNames, ParameterListsInTheCompactNotation)
{
    struct Param {
        const char* name;
        TypeKind kind;
        const char* typeName;
        bool byRef, isConst, isOut;
    };
    // The odd cases fix the rules for gaps. A group of blanks is an unnamed Variant, while a group
    // of no characters is dropped, so " ; ;" gives two parameters. A word without a colon is a
    // type, so Y becomes an Object named Y. Nothing before a colon or between two commas adds no
    // parameter.
    const struct Case {
        const char* text;
        std::vector<Param> params;
    } cases[] = {
        { "", {} },
        { " ; ;", { { "", TypeKind::Variant, "", false, false, false }, { "", TypeKind::Variant, "", false, false, false } } },
        { "Integer; var Modified: Boolean; const S: String",
          { { "", TypeKind::Integer, "", false, false, false },
            { "Modified", TypeKind::Boolean, "", true, false, false },
            { "S", TypeKind::String, "", false, true, false } } },
        { "  A , B :  LONGINT ;OUT Res: WideString",
          { { "A", TypeKind::Integer, "", false, false, false },
            { "B", TypeKind::Integer, "", false, false, false },
            { "Res", TypeKind::String, "", true, false, true } } },
        { "VAR X: OleVariant; Y; Item: TListItem",
          { { "X", TypeKind::Variant, "", true, false, false },
            { "", TypeKind::Object, "Y", false, false, false },
            { "Item", TypeKind::Object, "TListItem", false, false, false } } },
        { "D: TDate; C: AnsiChar; Cur: Currency; F: Extended; I: Int64; O: IUnknown; W: WordBool",
          { { "D", TypeKind::DateTime, "", false, false, false },
            { "C", TypeKind::Char, "", false, false, false },
            { "Cur", TypeKind::Currency, "", false, false, false },
            { "F", TypeKind::Double, "", false, false, false },
            { "I", TypeKind::Int64, "", false, false, false },
            { "O", TypeKind::Object, "", false, false, false },
            { "W", TypeKind::Boolean, "", false, false, false } } },
        // Not a passing word without the blank; names beyond ASCII are kept as written.
        { "variable: Integer; Знач: Строка; K: \u212Anown",
          { { "variable", TypeKind::Integer, "", false, false, false },
            { "Знач", TypeKind::Object, "Строка", false, false, false },
            { "K", TypeKind::Object, "\u212Anown", false, false, false } } },
        { ": Integer; A,,B: Byte",
          { { "A", TypeKind::Integer, "", false, false, false }, { "B", TypeKind::Integer, "", false, false, false } } },
    };
    for (const Case& c : cases) {
        const ParamList got = parseParams(QString::fromUtf8(c.text));
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(got.size(), c.params.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            const Param& want = c.params[i];
            EXPECT_EQ(got[i].name, QString::fromUtf8(want.name)) << c.text << " #" << i;
            EXPECT_EQ(got[i].type.kind, want.kind) << c.text << " #" << i;
            EXPECT_EQ(got[i].type.name, QString::fromUtf8(want.typeName)) << c.text << " #" << i;
            EXPECT_EQ(got[i].byRef, want.byRef) << c.text << " #" << i;
            EXPECT_EQ(got[i].isConst, want.isConst) << c.text << " #" << i;
            EXPECT_EQ(got[i].isOut, want.isOut) << c.text << " #" << i;
        }
    }
    // A type name that folds to a built-in one only through the Unicode tables.
    EXPECT_EQ(parseType(QStringLiteral("IUn\u212Anown")).kind, TypeKind::Object);
    // The Kelvin sign folds to a plain k, so this name becomes iunknown and matches a built-in,
    // which keeps no name. In the table above the same sign gives "known", which is no built-in
    // and keeps its spelling.
    EXPECT_TRUE(parseType(QStringLiteral("IUn\u212Anown")).name.isEmpty());
}

// Members added after a class went away and came back belong to the new class only.
TEST(RegistrationNames, MembersOfAClassRegisteredAgain)
{
    Registry& r = Registry::instance();
    // Builds the smallest usable property: a name and a type, with neither getter nor setter,
    // since just the member lists are checked.
    auto prop = [](const char* name) {
        PropertyInfo p;
        p.name = QString::fromLatin1(name);
        p.type = TypeKind::Integer;
        return p;
    };
    // No module is active here, so the class is tagged with the current default and has to be
    // removed by name at the end.
    r.registerClass("TPhoenix", "TObject", nullptr, nullptr);
    r.addProperty("TPhoenix", prop("Old"));
    r.unregisterClass("TPhoenix");
    r.registerClass("TPhoenix", "TObject", nullptr, nullptr);
    r.addProperty("TPhoenix", prop("New"));
    // Differs from the class name in case alone and must still land in the same entry, after New.
    r.addProperty("tphoenix", prop("Newer"));
    const ClassInfo* cls = r.findClass("TPHOENIX");
    ASSERT_TRUE(cls);
    // Old must not come back with the class; a count of 3 would mean that members outlived
    // unregisterClass.
    ASSERT_EQ(cls->properties.size(), 2u);
    EXPECT_EQ(cls->properties[0]->name, "New");
    EXPECT_EQ(cls->properties[1]->name, "Newer");
    r.unregisterClass("TPhoenix");
    EXPECT_FALSE(r.findClass("TPhoenix"));
}

// The string-typed registration names packages call, undone by module and by handle.
TEST(RegistrationNames, PropertiesProcsVarsAndTemplatesByName)
{
    Registry& r = Registry::instance();
    // Declared outside the scope block because the functions registered for NamedCount refer to
    // it. They must be unregistered before this variable goes away.
    int count = 3;
    int var = 0;
    {
        ModuleScope scope("named");
        RegisterClassesInScript({ &TGadget::staticMetaObject });
        RegisterProperty("TGadget", "Label", [](QObject* o) { return Variant(o->objectName()); },
                         [](QObject* o, const Variant& v) { o->setObjectName(v.toString()); });
        // Takes two indexes, so Cells[2, 3] is 2 * 10 + 3 = 23. The final true makes it the
        // default member, which is checked below.
        RegisterIndexedProperty("TGadget", "Cells", 2, [](QObject*, CallArgs& i) { return Variant(i[0].toInt() * 10 + i[1].toInt()); }, true);
        RegisterProc("AddUp", "(A, B: Integer): Integer", [](CallArgs& a) { return Variant(a[0].toInt() + a[1].toInt()); });
        var = RegisterVar("NamedCount", [&] { return Variant(count); }, [&](const Variant& v) { count = v.toInt(); });
        RegisterTemplatesProc("DelphiScript", [](std::vector<CodeTemplate>& t) { t.push_back({ "gadget", "A gadget", "TGadget.Create(nil)" }); });
    }
    TGadget g;
    const Variant obj = VarFromObject(&g);
    setMember(obj, "label", Variant("g1"));
    EXPECT_EQ(g.objectName(), "g1");
    EXPECT_EQ(getMember(obj, "Cells", { Variant(2), Variant(3) }).toInt(), 23);
    MemberRef def;
    ASSERT_TRUE(dispatchOf(obj)->defaultMember(def));

    const GlobalEntry* proc = r.findGlobal("addup");
    ASSERT_TRUE(proc && proc->kind == GlobalKind::Procedure);
    Variant a[] = { Variant(2), Variant(5) };
    CallArgs ca(a, 2);
    EXPECT_EQ(invokeProc(*static_cast<const ProcInfo*>(proc->info.get()), ca).toInt(), 7);

    bool hasTemplate = false;
    for (const CodeTemplate& t : r.templates("DelphiScript"))
        hasTemplate |= t.name == "gadget";
    EXPECT_TRUE(hasTemplate);

    UnregisterVar(var);
    EXPECT_FALSE(r.findGlobal("NamedCount"));
    // Takes away the class but not the rest of its module: AddUp stays until the module itself is
    // unregistered.
    UnRegisterClassesInScript({ &TGadget::staticMetaObject });
    EXPECT_FALSE(r.findClass("TGadget"));
    EXPECT_TRUE(r.findGlobal("AddUp"));
    r.unregisterModule(r.moduleId("named"));
    EXPECT_FALSE(r.findGlobal("AddUp"));
    for (const CodeTemplate& t : r.templates("DelphiScript"))
        EXPECT_NE(t.name, "gadget");
}

} // namespace

#include "rtti_test.moc"
