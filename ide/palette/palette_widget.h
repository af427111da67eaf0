#pragma once
// The component palette: a page per palette page with a button per class, and the arrow
// that means "select, do not insert". The pages follow the palette registry: a package's
// page appears when the package loads and goes when it unloads.

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QTabWidget;
class QToolButton;

namespace vmo::ide {

// How the user arranged the palette (the options page "Палитра"): pages in this order first
// (the others after them, as registered), hidden pages and hidden classes left out.
struct PaletteArrangement {
    QStringList pageOrder;
    QStringList hiddenPages;
    QStringList hiddenClasses;
    bool operator==(const PaletteArrangement&) const = default;
};

class PaletteWidget : public QWidget {
    Q_OBJECT
public:
    explicit PaletteWidget(QWidget* parent = nullptr);

    // The class the next click on a design surface inserts; empty: the arrow.
    QString selectedClass() const { return m_selected; }
    // Selects a class's button (its page comes forward); false when no page has it.
    bool selectClass(const QString& className);
    // Back to the arrow.
    void clearSelection();
    // The pages and classes shown now.
    QStringList pages() const;
    QStringList classesOn(const QString& page) const;
    // A designer without a palette (the lite designer) turns it off.
    void setInsertAllowed(bool on);
    void setArrangement(const PaletteArrangement& arrangement);
    const PaletteArrangement& arrangement() const { return m_arrangement; }
    // The registered pages in the arranged order, hidden ones included.
    QStringList arrangedPages() const;

signals:
    void classSelected(const QString& className);

private:
    void rebuild();
    void choose(const QString& className);

    QTabWidget* m_tabs;
    QToolButton* m_arrow;
    QButtonGroup* m_group;
    QString m_selected;
    PaletteArrangement m_arrangement;
};

// Puts the component library's own classes on their pages (once).
void registerStandardPalette();

} // namespace vmo::ide
