// A run-time package for the package tests, built twice (pkg_a, pkg_b): one component class
// named after the package.

#include "platform/rtti/binding.h"
#include "platform/vcl/component.h"
#include "platform/vcl/package.h"

namespace {

class PackageWidget : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PackageWidget(QObject* owner = nullptr) : vmo::vcl::Component(owner) { }
};

void registerAll()
{
    vmo::rtti::ClassBinding<PackageWidget>(QStringLiteral(PACKAGE_CLASS), QStringLiteral("TComponent")).factory();
}

} // namespace

VELMORA_PACKAGE(PACKAGE_NAME, "Test widgets", registerAll, nullptr, nullptr)

#include "test_package.moc"
