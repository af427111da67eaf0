#pragma once
// Small types shared by the project model: item options and contents as the byte sets the
// kinds table uses, item states, the five item hooks and the result codes of closing.

#include "platform/base/hresult.h"

#include <cstdint>
#include <functional>

namespace vmo::kx {

class TProjectItem;

enum TItemOption : uint8_t { ioContainer, ioSystem, ioCanDelete, ioCanRename, ioCanMove, ioCanCreate, ioCanOpen, ioCanRun };
// One byte; bit masks 1, 2, 4, ... 128 in the order above.
using TItemOptions = uint8_t;
constexpr TItemOptions optionBit(TItemOption o) { return TItemOptions(1u << o); }
constexpr bool hasOption(TItemOptions set, TItemOption o) { return (set & optionBit(o)) != 0; }

enum TItemContent : uint8_t { icVisual, icCode, icMeta };
// Masks 1 (a form: "RCDATA"), 2 (a script: "SCRIPT"), 4 (meta info: "METAINFO").
using TItemContents = uint8_t;
constexpr TItemContents contentBit(TItemContent c) { return TItemContents(1u << c); }
constexpr bool hasContent(TItemContents set, TItemContent c) { return (set & contentBit(c)) != 0; }

enum TItemState : int { isNone = 0, isDesigning = 1, isEditing = 2, isRunning = 3, isDeleting = 4 };

using TProjectItemEvent = std::function<void(TProjectItem* item)>;
using TProjectItemSaveAsEvent = std::function<void(TProjectItem* item, TProjectItem* newItem, bool copyLoadedState)>;

// The hooks the development environment installs; the manager holds the defaults, roots
// copy them when opened or created and children copy them from their parent.
struct TItemHooks {
    TProjectItemEvent OnItemSave;
    TProjectItemEvent OnItemClose;
    TProjectItemEvent OnItemDelete;
    TProjectItemEvent OnItemRename;
    TProjectItemSaveAsEvent OnItemSaveAs;

    void copyHooksFrom(const TItemHooks& other) { *this = other; }
};

// InternalClose answered Cancel: the close is abandoned up the tree. Not a failure code, so
// callers test it explicitly.
constexpr HRESULT ITEM_CLOSE_CANCELLED = 1;

// The application's script language is not one the runtime has: its items do not open
// (itemErrorText names the language).
constexpr HRESULT ITEM_E_LANGUAGE = HRESULT(0x80040A01);

} // namespace vmo::kx
