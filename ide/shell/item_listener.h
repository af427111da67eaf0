#pragma once
// What other parts of the environment (script editor, form designer, administrator,
// debugger windows) learn about items through the main window. The main window calls every
// registered listener from its item hook handlers and its item operations; a listener
// ignores what is not its business. All calls happen on the GUI thread.

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

class IdeItemListener {
public:
    virtual ~IdeItemListener() = default;
    // EditItem: the item was loaded; open its views (showDesigner: the form designer too).
    // Return true when a view was opened for it.
    virtual bool itemOpened(kx::TProjectItem* item, bool showDesigner) { (void)item; (void)showDesigner; return false; }
    // Before the item is saved: write the views' state into it (the editor's text).
    virtual void itemSaving(kx::TProjectItem* item) { (void)item; }
    // The item closes: drop its views.
    virtual void itemClosing(kx::TProjectItem* item) { (void)item; }
    virtual void itemDeleting(kx::TProjectItem* item) { (void)item; }
    virtual void itemRenamed(kx::TProjectItem* item) { (void)item; }
    // Save as: the views move from the old item to the new one when keepLoaded.
    virtual void itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded)
    {
        (void)oldItem;
        (void)newItem;
        (void)keepLoaded;
    }
    // The form/unit switch: bring the item's script tab forward; true when done.
    virtual bool showScript(kx::TProjectItem* item) { (void)item; return false; }
    // A script check failed: show the position (0-based line and column) as an error line.
    virtual void showErrorLine(kx::TProjectItem* item, int line, int column) { (void)item; (void)line; (void)column; }
    // Applications were opened, closed, or their trees changed (RefreshProjects).
    virtual void projectsChanged() { }
    // The main window closes (its close query succeeded): let go of what outlives it
    // (debugged processes), write what is kept.
    virtual void environmentClosed() { }
};

} // namespace vmo::ide
