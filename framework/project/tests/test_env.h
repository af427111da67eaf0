#pragma once
// What every test of the project model needs: a widget application (offscreen), the
// framework's unit start, stand-in form classes where the real ones are not registered,
// a temporary folder with an application file name, and small readers of stored streams.

#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/prompter.h"
#include "platform/base/testing/dialog_guard.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/vcl/form.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo {
// Values print as their type and text in test failures.
inline void PrintTo(const Variant& v, std::ostream* os)
{
    QString text;
    try {
        text = v.toDisplayString();
    } catch (...) {
        text = QStringLiteral("?");
    }
    *os << v.typeName().toStdString() << '(' << text.toStdString() << ')';
}
} // namespace vmo

namespace vmo::kx::test {

using testing::AppFileBuilder;
using testing::ItemBuilder;

// A form that learns its item, as the base forms do.
class BoundForm : public vcl::Form, public ItemBoundComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BoundForm(QObject* owner = nullptr) : vcl::Form(owner) { }
    void setFormItem(TProjectItem* item) override { m_item = item; }
    TProjectItem* formItem() const override { return m_item.data(); }

private:
    QPointer<TProjectItem> m_item;
};

// Stand-ins under the class names of the kinds table (distinct classes, so that streams
// name them apart).
class StandInKXForm : public BoundForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StandInKXForm(QObject* owner = nullptr) : BoundForm(owner) { }
};
class StandInMainForm : public StandInKXForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StandInMainForm(QObject* owner = nullptr) : StandInKXForm(owner) { }
};
class StandInGuideForm : public StandInKXForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StandInGuideForm(QObject* owner = nullptr) : StandInKXForm(owner) { }
};
class StandInEventForm : public StandInKXForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StandInEventForm(QObject* owner = nullptr) : StandInKXForm(owner) { }
};

class BoundDataModule : public vcl::DataModule, public ItemBoundComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BoundDataModule(QObject* owner = nullptr) : vcl::DataModule(owner) { }
    void setFormItem(TProjectItem* item) override { m_item = item; }
    TProjectItem* formItem() const override { return m_item.data(); }

private:
    QPointer<TProjectItem> m_item;
};

// Runs posted events (deferred releases) and deferred deletions.
void processPosted();

// A temporary folder, no lock waits, no trees kept from earlier tests, no open roots left;
// questions go to a scripted prompter and a real modal dialog fails the test.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes the builder's file to `name` in the folder and opens it as a root.
    TRootItem* build(const AppFileBuilder& app, const QString& name = QStringLiteral("app.vlap"));
    TRootItem* open(const QString& name = QStringLiteral("app.vlap"));

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> prompterScope;
    std::unique_ptr<::vmo::testing::FailOnModalDialog> dialogGuard;
};

// Stored content read straight from a file (not through the project model). Paths are
// "\"-separated storages, the last element a stream; empty optional when absent.
std::optional<QByteArray> storedStream(const QString& file, const QString& path);
Variant storedAttribute(const QString& file, const QString& path);
// Whether an element exists (storage or stream).
bool storedExists(const QString& file, const QString& path);
Guid storedClass(const QString& file, const QString& storagePath);

} // namespace vmo::kx::test
