// Run-time packages: a package built beside this test is loaded from a trusted folder,
// used the way scripts use it, unloaded (its classes and the objects of its code gone) and
// loaded again; missing files and symbols, untrusted folders and writable files are refused
// without registering anything.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/package_loader.h"
#include "platform/vcl/stream/component_text.h"

#include "platform/base/registry.h"
#include "platform/rtti/registration.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vmo;
using namespace vmo::vcl;

namespace {

const QString packageDir = QStringLiteral(VCL_TEST_PACKAGE_DIR);

// Works by name through the object's dispatch, as a script would. An unknown name or a value
// without a dispatch throws rtti::Error. args is taken by value because CallArgs is given a
// pointer into it, which has to stay valid during the call.
Variant call(const Variant& obj, const char* name, std::vector<Variant> args = {})
{
    rtti::Dispatch* d = rtti::dispatchOf(obj);
    rtti::MemberRef ref;
    if (!d || !d->lookup(QString::fromLatin1(name), ref))
        throw rtti::Error(QStringLiteral("Unknown identifier: %1").arg(QLatin1String(name)));
    rtti::CallArgs a(args.data(), int(args.size()));
    return d->call(ref, a);
}

// Unlike call(), a failed lookup is recorded as a test failure and returns; it does not throw, so
// the test goes on with the property unset.
void set(const Variant& obj, const char* name, const Variant& v)
{
    rtti::Dispatch* d = rtti::dispatchOf(obj);
    rtti::MemberRef ref;
    ASSERT_TRUE(d && d->lookup(QString::fromLatin1(name), ref));
    // Weight takes no index, so the argument list stays empty and the new value travels
    // separately.
    rtti::CallArgs none;
    d->set(ref, none, v);
}

// TScaleSim.Create(Form) as a script does it.
Variant createScale(Form* owner)
{
    // The class is looked up afresh on every call and not remembered, so after an unload this
    // fails with an error instead of using a class that has gone.
    const rtti::GlobalEntry* g = rtti::Registry::instance().findGlobal(QStringLiteral("TScaleSim"));
    if (!g || g->kind != rtti::GlobalKind::Class)
        throw rtti::Error(QStringLiteral("Unknown identifier: TScaleSim"));
    auto cls = rtti::ClassReference::of(static_cast<const rtti::ClassInfo*>(g->info.get()));
    rtti::MemberRef create;
    cls->lookup(QStringLiteral("Create"), create);
    // The form is the constructor's only argument and becomes the owner, which is why its
    // component count shows whether the scale still exists.
    Variant args[] = { rtti::VarFromObject(owner) };
    rtti::CallArgs a(args, 1);
    return cls->call(create, a);
}

// The host may veto an unload through OnQueryUnload. A veto is not an error: the package simply
// stays loaded, registered and usable.
TEST(Packages, AnUnloadTheHostRefusesKeepsThePackage)
{
    TDCPackageLoader loader;
    loader.addTrustedFolder(packageDir);
    // Captured by reference, so the same handler first refuses and later agrees.
    bool allow = false;
    int asked = 0;
    loader.OnQueryUnload = [&](int) {
        ++asked;
        return allow;
    };
    const int index = loader.RegisterPackage(QStringLiteral("vcl_test_package.bpl"), true);
    EXPECT_NE(loader.GetPackageModule(index), 0);
    // The refused unload throws nothing and returns nothing, so only the state checked next
    // reveals the veto. RemovePackage, by contrast, reports it by returning false.
    loader.SetPackageLoaded(index, false);
    EXPECT_TRUE(loader.GetPackageLoaded(index));
    EXPECT_FALSE(loader.RemovePackage(index));
    EXPECT_EQ(loader.GetPackageCount(), 1);
    EXPECT_TRUE(rtti::Registry::instance().findClass(QStringLiteral("TScaleSim")));
    allow = true;
    EXPECT_TRUE(loader.RemovePackage(index));
    EXPECT_EQ(loader.GetPackageCount(), 0);
    EXPECT_FALSE(rtti::Registry::instance().findClass(QStringLiteral("TScaleSim")));
    // Three questions so far: the refused unload, the refused removal and the one that was
    // allowed.
    EXPECT_EQ(asked, 3);
    // At the end everything goes without asking.
    allow = false;
    // Loaded once more with the veto back in force: UnRegisterPackages still empties the list, and
    // the count of questions stays at 3.
    loader.RegisterPackage(QStringLiteral("vcl_test_package.bpl"), true);
    loader.UnRegisterPackages();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(loader.GetPackageCount(), 0);
    EXPECT_FALSE(rtti::Registry::instance().findClass(QStringLiteral("TScaleSim")));
}

// One package goes through two full cycles under the same index, while a form, a streamed form and
// a script value hold on to objects of its class.
TEST(Packages, LoadUseUnloadAndLoadAgain)
{
    TDCPackageLoader loader;
    loader.addTrustedFolder(packageDir);
    QStringList events;
    loader.OnAfterLoad = [&](int i) { events << QStringLiteral("loaded %1").arg(i); };
    loader.OnBeforeUnload = [&](int i) { events << QStringLiteral("unloading %1").arg(i); };
    loader.OnAfterUnload = [&](int i) { events << QStringLiteral("unloaded %1").arg(i); };

    const int index = loader.RegisterPackage(QStringLiteral("vcl_test_package.bpl"), true);
    EXPECT_EQ(loader.GetPackageCount(), 1);
    EXPECT_TRUE(loader.GetPackageLoaded(index));
    EXPECT_EQ(loader.GetPackageDesc(index), "Test scales");
    // The .bpl name used for registering is turned into that of the shared library found in the
    // trusted folder.
    EXPECT_TRUE(loader.GetPackagePath(index).endsWith(QLatin1String("/vcl_test_package.so")));
    EXPECT_EQ(loader.RegisteredPackageCount(), 1);
    // The same file under its full path gives the existing index, not a second entry.
    EXPECT_EQ(loader.RegisterPackage(packageDir + QStringLiteral("/vcl_test_package.so"), false), index);

    Form form;
    form.setName(QStringLiteral("ScaleForm"));
    Variant scale = createScale(&form);
    set(scale, "Weight", Variant(1250));
    // 1250 less 250 is 1000, so the property reached the object and the method read it back.
    EXPECT_EQ(call(scale, "Tare", { Variant(250) }).toInt(), 1000);
    EXPECT_EQ(static_cast<const rtti::ConstInfo*>(rtti::Registry::instance().findGlobal(QStringLiteral("ScaleMaxGrams"))->info.get())
                  ->value.toInt(),
              15000);
    // A form stream may hold the package's components.
    std::unique_ptr<Component> streamed(createFromStream("component-text 1\nobject F: TForm\n  object S: TScaleSim\n    Weight = 7\n  end\nend\n", nullptr));
    EXPECT_EQ(streamed->componentCount(), 1);

    // Both forms are still alive at this point, and so is the variant holding the scale. The
    // unload has to take the objects away from their owners, since their code is about to go.
    loader.SetPackageLoaded(index, false);
    EXPECT_FALSE(loader.GetPackageLoaded(index));
    EXPECT_EQ(form.componentCount(), 0);      // the package's objects went with it
    EXPECT_EQ(streamed->componentCount(), 0);
    EXPECT_FALSE(rtti::Registry::instance().findClass(QStringLiteral("TScaleSim")));
    EXPECT_FALSE(rtti::Registry::instance().findGlobal(QStringLiteral("ScaleMaxGrams")));
    // The variant outlives its object. Using it must end in a catchable error; ADD_FAILURE covers
    // the case where the call returns normally.
    try {
        call(scale, "Tare", { Variant(1) });
        ADD_FAILURE();
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), "object destroyed");
    }
    // With the class gone from the registry, both ways of making a scale fail: creation through
    // its class reference and reading it from a form's text, each with its own error type.
    EXPECT_THROW(createScale(&form), rtti::Error);
    EXPECT_THROW(createFromStream("component-text 1\nobject F: TForm\n  object S: TScaleSim\n  end\nend\n", nullptr), StreamError);

    // The entry survived the unload, so the same index loads the package again without another
    // registration.
    loader.SetPackageLoaded(index, true);
    scale = createScale(&form);
    set(scale, "Weight", Variant(3));
    EXPECT_EQ(call(scale, "Tare", { Variant(1) }).toInt(), 2);
    loader.UnRegisterPackages();
    EXPECT_EQ(loader.GetPackageCount(), 0);
    // The order is part of the check: each unload is announced before and after. The last pair
    // comes from UnRegisterPackages, so closing down fires these events even though it asks no
    // permission.
    EXPECT_EQ(events, QStringList({ "loaded 0", "unloading 0", "unloaded 0", "loaded 0", "unloading 0", "unloaded 0" }));
}

// Every refusal has to give its reason, name the file and leave the registry as it was.
TEST(Packages, RefusalsNameTheFileAndRegisterNothing)
{
    QTemporaryDir untrusted;
    QTemporaryDir writable;
    // Both copies are of the package that loads elsewhere, so only the folder or the file's mode
    // can be the cause of the refusal.
    ASSERT_TRUE(QFile::copy(packageDir + QStringLiteral("/vcl_test_package.so"), untrusted.filePath(QStringLiteral("copy.so"))));
    ASSERT_TRUE(QFile::copy(packageDir + QStringLiteral("/vcl_test_package.so"), writable.filePath(QStringLiteral("open.so"))));
    ::chmod(QFile::encodeName(writable.filePath(QStringLiteral("open.so"))).constData(), 0666);

    TDCPackageLoader loader;
    loader.addTrustedFolder(packageDir);
    // This folder is trusted on purpose: the mode 0666 set above, which lets everybody write, is
    // then the only obstacle left.
    loader.addTrustedFolder(writable.path());
    // Taken just before the attempts and compared after them, to show that none of the refused
    // files changed the registry.
    const uint64_t before = rtti::Registry::instance().generation();
    struct Case {
        QString file;
        const char* reason;
    } cases[] = {
        { QStringLiteral("no_such_package.bpl"), "not found" },
        { packageDir + QStringLiteral("/missing.so"), "not found" },
        { QStringLiteral("vcl_bad_package.so"), "does not export" },
        { untrusted.filePath(QStringLiteral("copy.so")), "is not a package folder" },
        { packageDir + QStringLiteral("/../packages/vcl_test_package.so"), "\"..\"" },
        { writable.filePath(QStringLiteral("open.so")), "writable by others" },
    };
    for (const Case& c : cases) {
        try {
            loader.RegisterPackage(c.file, true);
            ADD_FAILURE() << qPrintable(c.file);
        } catch (const PackageError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << qPrintable(e.message());
            // The message is expected to carry the name without .bpl, so no_such_package.bpl is
            // looked for as no_such_package. The .so names are compared whole.
            EXPECT_TRUE(e.message().contains(QFileInfo(c.file).fileName().replace(QLatin1String(".bpl"), QString())))
                << qPrintable(e.message());
        }
    }
    EXPECT_EQ(loader.RegisteredPackageCount(), 0);
    EXPECT_EQ(rtti::Registry::instance().generation(), before);
    EXPECT_FALSE(rtti::Registry::instance().findClass(QStringLiteral("TScaleSim")));
}

// Trust can come from the machine's settings and not only from addTrustedFolder, which is never
// called here.
TEST(Packages, FoldersListedInTheMachineRegistryAreTrusted)
{
    QTemporaryDir etc;
    // The machine registry is redirected to an empty temporary folder, so the real settings are
    // neither read nor changed.
    const QByteArray oldEtc = qgetenv("VELMORA_SYSCONFDIR");
    qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(etc.path()));
    {
        // The folder must be unknown at first, or its later presence would prove nothing. Each
        // check builds a new loader, so the second one starts out with the key already written.
        // Paths are compared in canonical form, free of links and dots.
        TDCPackageLoader loader;
        EXPECT_FALSE(loader.trustedFolders().contains(QFileInfo(packageDir).canonicalFilePath()));
    }
    Registry machine(HKEY_LOCAL_MACHINE);
    // The second argument lets the key be created, as it does not exist in the fresh folder.
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Velmora\\PackageFolders"), true));
    machine.WriteString(QStringLiteral("Tests"), packageDir);
    machine.CloseKey();
    {
        TDCPackageLoader loader;
        EXPECT_TRUE(loader.trustedFolders().contains(QFileInfo(packageDir).canonicalFilePath()));
        // The bare name without an extension is enough, and the first package of a loader gets
        // index 0.
        EXPECT_EQ(loader.RegisterPackage(QStringLiteral("vcl_test_package"), true), 0);
        loader.UnRegisterPackages();
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed and not written back as empty.
    if (oldEtc.isNull())
        qunsetenv("VELMORA_SYSCONFDIR");
    else
        qputenv("VELMORA_SYSCONFDIR", oldEtc);
}

} // namespace
