#pragma once
// What the tests of the reference-book forms need: an offscreen widget application with the
// running side (and so the templates) registered, a private Firebird root, a database of
// goods in groups per test, and forms of each template wired to it.

#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"
#include "framework/run/project_open.h"
#include "framework/run/kx_form.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/prompter.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"
#include "platform/vcl/form.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::templates::test {

// Runs posted events and deferred deletions.
void processPosted();

// The four template classes.
inline const QStringList& templateClasses()
{
    static const QStringList names = { "Tfrmtreeguide", "TfrmGuide", "TfrmTreeGuidsim", "TfrmGuideExt" };
    return names;
}

// A new form of the class from its built-in layout (owner: none; the caller frees it).
kx::TKXForm* newTemplateForm(const QString& className);

// The statements of the fixture: groups (IDKEY, IDPARENT, NAME) under root 255 and goods
// (ID, IDGROUP, NAME, "Name2", CODE, PRICE, MADE, TAG, ACTIVE) with names that test search.
std::vector<QString> fixtureStatements();

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // A form of the class from its layout with a database component "DB" on the fixture and
    // the layout's data sets given statements (groups, goods of the current group, search).
    kx::TKXForm* makeForm(const QString& className);
    // Statements of the fixture's data sets, as an application sets them.
    void wire(kx::TKXForm* form);
    Variant peek(const QString& sql);
    void exec(const QString& sql);
    int count(const QString& table) { return peek("SELECT COUNT(*) FROM " + table).toInt(); }

    QTemporaryDir dir;
    QString database;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> prompterScope;
    std::vector<std::unique_ptr<kx::TKXForm>> forms;
};

} // namespace vmo::templates::test
