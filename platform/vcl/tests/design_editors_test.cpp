// Editors packages register for the development environment: found along the class chain
// (the nearest class wins), actions base class first, and gone with their module.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/design_editors.h"
#include "platform/vcl/stdctrls.h"

#include <QSignalSpy>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Checks the process-wide editor registry by filling it inside module scopes and querying it with
// live controls. Each fake property editor offers one fixed string, so the value that comes back
// tells which registration won. The steps build on each other: the lookups need the first scope's
// entries, the replacement needs the earlier TButton entry, and the unregistering at the end
// empties what both scopes added.
PropertyEditor listOf(const QString& value)
{
    PropertyEditor e;
    // Captures by value because the lambda is called long after the parameter reference has ended.
    e.values = [value](QObject*) { return QStringList { value }; };
    return e;
}

TEST(DesignEditors, LookupFollowsTheClassChainAndUnloadingRemovesAModulesEntries)
{
    DesignEditors& editors = DesignEditors::instance();
    rtti::Registry& r = rtti::Registry::instance();
    Button button;
    Label label;
    QSignalSpy changed(&editors, &DesignEditors::changed);
    rtti::ModuleId module = 0;
    {
        rtti::ModuleScope scope(QStringLiteral("design_editors_test"));
        // Kept because the scope is gone by the time the module is unregistered.
        module = scope.id();
        RegisterPropertyEditor(QStringLiteral("TControl"), QStringLiteral("Hint"), listOf(QStringLiteral("control")));
        // Lower case on purpose: the lookup of "HINT" below must still find this entry and prefer
        // it to TControl's.
        RegisterPropertyEditor(QStringLiteral("TButton"), QStringLiteral("hint"), listOf(QStringLiteral("button")));
        RegisterComponentAction(QStringLiteral("TButton"), { QStringLiteral("Press"), nullptr, [](QObject*, QWidget*) { } });
        RegisterComponentAction(QStringLiteral("TComponent"), { QStringLiteral("Inspect"), nullptr, [](QObject*, QWidget*) { } });
    }
    // One signal per registration: two property editors plus two actions.
    EXPECT_EQ(changed.count(), 4);
    struct Case {
        QObject* object;
        const char* property;
        const char* value; // null: no editor
    } cases[] = {
        { &button, "HINT", "button" },
        { &label, "Hint", "control" },
        { &label, "Caption", nullptr },
        { nullptr, "Hint", nullptr },
    };
    for (const Case& c : cases) {
        const PropertyEditor* e = editors.propertyEditor(c.object, QString::fromLatin1(c.property));
        if (!c.value) {
            EXPECT_EQ(e, nullptr) << c.property;
            continue;
        }
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(e, nullptr) << c.value;
        EXPECT_EQ(e->values(c.object), QStringList { QString::fromLatin1(c.value) });
    }
    const auto captions = [&](QObject* o) {
        QStringList out;
        for (const ComponentAction* a : editors.componentActions(o))
            out << a->caption;
        return out;
    };
    // Press was registered first, yet Inspect leads because TComponent is the base of TButton.
    EXPECT_EQ(captions(&button), (QStringList { "Inspect", "Press" }));
    EXPECT_EQ(captions(&label), QStringList { "Inspect" });

    // A second registration for the same class and property replaces the first.
    {
        // Reusing the name gives the same module id, so the single unregistering below also
        // removes this replacement.
        rtti::ModuleScope scope(QStringLiteral("design_editors_test"));
        RegisterPropertyEditor(QStringLiteral("TButton"), QStringLiteral("Hint"), listOf(QStringLiteral("again")));
    }
    EXPECT_EQ(editors.propertyEditor(&button, QStringLiteral("Hint"))->values(&button), QStringList { "again" });

    editors.unregisterModule(r.moduleId(QStringLiteral("other")));
    EXPECT_NE(editors.propertyEditor(&label, QStringLiteral("Hint")), nullptr) << "another module's unloading leaves them";
    editors.unregisterModule(module);
    EXPECT_EQ(editors.propertyEditor(&button, QStringLiteral("Hint")), nullptr);
    EXPECT_EQ(editors.propertyEditor(&label, QStringLiteral("Hint")), nullptr);
    EXPECT_TRUE(editors.componentActions(&button).empty());
}

} // namespace
