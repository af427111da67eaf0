#pragma once
// Option objects of the grid and the tree list (OptionsView, OptionsSelection,
// OptionsBehavior, OptionsData, a column's Options): flags the controls act on, kept with
// the grid suite's names so stored forms and scripts find them.

#include "platform/vcl/persistent.h"

#include <functional>

namespace vmo::db {

class GridOptions : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridOptions(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    // View
    bool groupByBox = true;
    bool bandHeaders = true;
    bool headers = true;
    bool footer = false;
    bool columnAutoWidth = false;
    bool indicator = false;
    bool showRoot = true;
    // Selection
    bool multiSelect = false;
    bool cellSelect = true;
    // Behavior
    bool incSearch = false;
    bool immediateEditor = true;
    // Data
    bool editing = true;
    bool inserting = true;
    bool deleting = true;
    bool deletingConfirmation = true;
    bool appending = false;
    // Column
    bool focusing = true;
    bool sorting = true;
    bool filtering = true;

    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }
};

} // namespace vmo::db
