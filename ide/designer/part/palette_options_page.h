#pragma once
// The options page "Палитра" (page 7): the component palette's pages in the order the user
// wants them, each shown or hidden, and per page the classes shown on it. Kept under
// "Palette/" in the environment's settings and applied to the palette at once.

#include "ide/palette/palette_widget.h"
#include "ide/shell/options_dialog.h"

class QListWidget;
class QPushButton;

namespace vmo::ide {

class SettingsStore;

inline constexpr int PaletteOptionsPageOrder = 7;

PaletteArrangement readPaletteArrangement(const SettingsStore& store);
void writePaletteArrangement(SettingsStore& store, const PaletteArrangement& arrangement);

class PaletteOptionsPage : public OptionsPage {
    Q_OBJECT
public:
    PaletteOptionsPage(PaletteWidget& palette, SettingsStore& store, QWidget* parent = nullptr);
    void apply() override;
    // Moves the selected page up (-1) or down (+1).
    void movePage(int delta);
    // The arrangement the page shows now.
    PaletteArrangement arrangement() const;

    QListWidget* PageList;
    QListWidget* ClassList;
    QPushButton* UpButton;
    QPushButton* DownButton;

private:
    void showClasses();
    void keepClasses();

    PaletteWidget& m_palette;
    SettingsStore& m_store;
    QStringList m_hiddenClasses;
    bool m_filling = false;
};

} // namespace vmo::ide
