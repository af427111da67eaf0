#pragma once
// The administrator's tests: the main window with the administrator and the new-item
// dialogs installed, a fixture application, and the tree of a file as a process of its own
// reads it back.

#include "ide/admin/app_designer.h"
#include "ide/shell/tests/ide_env.h"

namespace vmo::ide::test {

// Shop: a main form, the form Orders, the unit Broken, the folder Reports with the unit
// Totals and the folder Archive.
AppFileBuilder adminApp();

// The tree of an application file, read by app_tree_dump in its own process: one line per
// item, "  " per level, "<caption> [<kind key>] <name>".
QString storedTree(const QString& file);

class AdminTest : public IdeTest {
public:
    // The main window with the administrator, started on nothing.
    void startAdmin();
    kx::TProjectItem* item(kx::TRootItem* root, const QString& path) const;
    int kindIndex(const QString& key) const;

    TAppDesigner* admin = nullptr;
};

} // namespace vmo::ide::test
