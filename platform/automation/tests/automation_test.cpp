// Introspection contracts, value conversion, ProgID names and class registration.
#include "platform/automation/automation_error.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/dbus_interface_description.h"
#include "platform/automation/dbus_names.h"
#include "platform/automation/dbus_value.h"
#include "platform/base/testing/qt_printers.h"

#include <QDBusVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo;
using namespace vmo::automation;

namespace {

// One document holds the cases the parser must tell apart: an unrelated interface ahead of the
// wanted one, members with and without a DispId, a read-only property, and an argument without a
// direction.
const QString kXml = QStringLiteral(R"(<node>
  <interface name="org.example.Other"><method name="Skip"/></interface>
  <interface name="org.example.Till">
    <property name="Name" type="s" access="readwrite">
      <annotation name="org.velmora.Automation.DispId" value="201"/>
    </property>
    <property name="Total" type="d" access="read"/>
    <method name="Sell">
      <arg name="code" type="s" direction="in"/><arg name="qty" type="i"/>
      <arg name="Result" type="v" direction="out"/>
      <annotation name="org.velmora.Automation.DispId" value="214"/>
    </method>
  </interface>
</node>)");

} // namespace

TEST(DBusInterfaceDescription, ReadsMembersOfTheNamedInterface)
{
    const auto d = DBusInterfaceDescription::parse(kXml, QStringLiteral("org.example.Till"));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->methods.size(), 1u);
    // The lower-case name finds "Sell" because lookups ignore case by default; the case-sensitive
    // lookup further down must miss it.
    const DBusMember* sell = d->method(QStringLiteral("sell"));
    ASSERT_NE(sell, nullptr);
    // The qty argument states no direction and must still count as input, so "s" and "i" join to
    // "si".
    EXPECT_EQ(sell->inSignature(), QStringLiteral("si"));
    EXPECT_EQ(sell->outSignature(), QStringLiteral("v"));
    // Comparing the optional directly makes a missing identifier a failed check instead of an
    // exception.
    EXPECT_EQ(sell->dispId, 214);
    EXPECT_EQ(d->method(QStringLiteral("sell"), Qt::CaseSensitive), nullptr);
    // Skip belongs to org.example.Other; finding it here would mean that members leak from one
    // interface into another.
    EXPECT_EQ(d->method(QStringLiteral("Skip")), nullptr);
    EXPECT_EQ(d->property(QStringLiteral("NAME"))->dispId, 201);
    EXPECT_FALSE(d->property(QStringLiteral("Total"))->writable);
    EXPECT_FALSE(DBusInterfaceDescription::parse(kXml, QStringLiteral("org.example.None")));
    // The requested interface is opened, but the document ends before its closing tag, so parse
    // must return nothing instead of a partial description.
    EXPECT_FALSE(
        DBusInterfaceDescription::parse(QStringLiteral("<node><interface name=\"x\">"), QStringLiteral("x")));
    EXPECT_EQ(DBusInterfaceDescription::interfaceNames(kXml),
        QStringList({ QStringLiteral("org.example.Other"), QStringLiteral("org.example.Till") }));
}

TEST(DBusValue, ScriptValuesBecomeTheDeclaredTypes)
{
    struct Case {
        QVariant in;
        const char* sig;
        QVariant out;
    };
    // 2.5 and 3.5 together pin rounding to even, giving 2 and 4 where rounding halves up would
    // give 3 and 4. The true row for "i" pins the OLE value -1, and " 7 " shows that blanks around
    // a number are ignored.
    const Case cases[] = {
        { 12, "s", QStringLiteral("12") },
        { true, "s", QStringLiteral("True") },
        { 2.5, "i", 2 },
        { 3.5, "i", 4 },
        { QStringLiteral(" 7 "), "i", 7 },
        { true, "i", -1 },
        { QStringLiteral("12.34"), "d", 12.34 },
        { 3, "d", 3.0 },
        { 0, "b", false },
        { QStringLiteral("TRUE"), "b", true },
        { QVariant(), "s", QString() },
    };
    for (const Case& c : cases) {
        // All rows share one check, so the trace adds the signature that tells which row failed.
        SCOPED_TRACE(c.sig);
        EXPECT_EQ(toDBusValue(c.in, QString::fromLatin1(c.sig)), c.out);
    }
    // False must come back as a boolean: wrapping in a variant keeps the inner type and does not
    // turn it into text or a number.
    const QVariant wrapped = toDBusValue(false, QStringLiteral("v"));
    EXPECT_EQ(fromDBusValue(wrapped), QVariant(false));
    // Each text is well formed but has no meaning in the target type, which must be reported as a
    // mismatch and not replaced by zero or false.
    for (const auto& [in, sig] : { std::pair<QVariant, const char*> { QStringLiteral("abc"), "i" },
             { QStringLiteral("x"), "d" }, { QStringLiteral("maybe"), "b" } }) {
        try {
            toDBusValue(in, QString::fromLatin1(sig));
            // Reached only when the conversion did not throw, so a missing exception fails the
            // test too.
            ADD_FAILURE() << sig;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
        }
    }
    try {
        // 3.0e10 is a finite whole number but larger than 2147483647, so the error has to be an
        // overflow and not a mismatch.
        toDBusValue(3.0e10, QStringLiteral("i"));
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.code(), DISP_E_OVERFLOW);
    }
}

TEST(DBusNames, ProgIdsMapToValidNames)
{
    EXPECT_EQ(addressForProgId(QStringLiteral("fiscalole.xCheckbox")).busName,
        QStringLiteral("org.velmora.fiscalole.xCheckbox"));
    EXPECT_EQ(addressForProgId(QStringLiteral("fiscalole.xCheckbox")).factoryPath,
        QStringLiteral("/org/velmora/fiscalole/xCheckbox"));
    // Letter case and digits inside a part are kept, since D-Bus names are case-sensitive.
    EXPECT_EQ(addressForProgId(QStringLiteral("ECRCommX.BPOS1Lib")).busName,
        QStringLiteral("org.velmora.ECRCommX.BPOS1Lib"));
    EXPECT_EQ(addressForProgId(QStringLiteral("BluePad50v2.Borica")).factoryPath,
        QStringLiteral("/org/velmora/BluePad50v2/Borica"));
    // Both repairs in one name: "1x" gains a leading underscore because it starts with a digit,
    // and the hyphen in "a-b" becomes an underscore.
    EXPECT_EQ(addressForProgId(QStringLiteral("1x.a-b")).busName, QStringLiteral("org.velmora._1x.a_b"));
}

TEST(ClassRegistration, UserEntryWinsOverTheMachine)
{
    QTemporaryDir dir;
    // Both settings must be in place before the first write, so that the entries go under the
    // temporary folder. They stay set when the test ends, although the folder is then deleted, so
    // a later test in the same process has to set its own.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("user")).toUtf8());
    qputenv("VELMORA_SYSCONFDIR", dir.filePath(QStringLiteral("etc")).toUtf8());
    ClassRegistration r;
    r.progId = QStringLiteral("Shop.Till");
    r.busName = QStringLiteral("org.velmora.Shop.Till");
    r.factoryPath = QStringLiteral("/org/velmora/Shop/Till");
    r.interfaceName = QStringLiteral("org.example.Till");
    r.write(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(ClassRegistration::find(r.progId)->busName, r.busName);
    // No timeout was assigned to r, so 180000 ms is the default that must survive writing and
    // reading back.
    EXPECT_EQ(ClassRegistration::find(r.progId)->callTimeoutMs, 180000);
    r.busName = QStringLiteral("org.velmora.Mine");
    r.callTimeoutMs = 5000;
    // The same record is written again with another bus name and timeout, so both entries now
    // exist and the next lookup shows which one wins.
    r.write(HKEY_CURRENT_USER);
    EXPECT_EQ(ClassRegistration::find(r.progId)->busName, QStringLiteral("org.velmora.Mine"));
    EXPECT_EQ(ClassRegistration::find(r.progId)->callTimeoutMs, 5000);
    // Removing the user's entry must bring the machine's bus name back, which proves that the
    // second write did not overwrite the first.
    EXPECT_TRUE(ClassRegistration::remove(HKEY_CURRENT_USER, r.progId));
    EXPECT_EQ(ClassRegistration::find(r.progId)->busName, QStringLiteral("org.velmora.Shop.Till"));
    // A ProgID shaped like a path with a step upwards must find nothing, even while Shop.Till is
    // still registered.
    EXPECT_FALSE(ClassRegistration::find(QStringLiteral("Shop\\..\\Till")));
    EXPECT_FALSE(ClassRegistration::find(QStringLiteral("Nobody.Here")));
}
