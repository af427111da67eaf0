#pragma once
// The docking shell: every tool window of the development environment is a dock widget of
// the one main window, with a fixed object name under which the desktop is saved. Parts of
// the environment register their windows here with a default place; the desktop is saved
// to and restored from the settings store, or laid out by default.
//
// Default places: windows of one area and one tab group are stacked as tabs in
// registration order, the first one in front; windows without a group are split.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace vmo::ide {

class SettingsStore;

struct DockPlace {
    Qt::DockWidgetArea area = Qt::LeftDockWidgetArea;
    QString tabGroup;      // windows of one group are stacked as tabs
    bool visible = true;   // shown on the default desktop
};

class ToolWindows {
public:
    explicit ToolWindows(QMainWindow* window);
    ~ToolWindows();
    ToolWindows(const ToolWindows&) = delete;
    ToolWindows& operator=(const ToolWindows&) = delete;

    // Adds a tool window (the dock takes the content). The object name is what the saved
    // desktop knows it by: keep it stable. The title is the code's text, translated in the
    // context "IdeToolWindows": mark it with QT_TRANSLATE_NOOP("IdeToolWindows", "...").
    QDockWidget* add(const QString& objectName, const char* title, QWidget* content, const DockPlace& place);
    // Adds a tool window whose content is made when it first comes on screen or is asked for
    // (content()): windows behind others or hidden at start cost nothing until then.
    QDockWidget* addLater(
        const QString& objectName, const char* title, std::function<QWidget*()> make, const DockPlace& place);
    // The tool window's content, made now if it was still to be made; null for an unknown name.
    QWidget* content(const QString& objectName);
    QDockWidget* find(const QString& objectName) const;
    QList<QDockWidget*> all() const;
    // Captions follow the interface language.
    void retranslate();

    // Brings a tool window on screen wherever it is docked (its tab to the front) and gives
    // it the focus (ShowDockable and ShowAndActivate).
    void showDockable(const QString& objectName);

    // The desktop: dock areas, tab stacks, floating windows and visibility.
    void saveDesktop(SettingsStore& store) const;
    // False when nothing usable was saved (then the default desktop is laid out).
    bool restoreDesktop(const SettingsStore& store);
    void defaultDesktop();
    void hideToolWindows();

    // Version of the saved layout; a layout of another version is not restored.
    static constexpr int LayoutVersion = 1;

private:
    struct Entry {
        QPointer<QDockWidget> dock;
        const char* title;
        DockPlace place;
        std::function<QWidget*()> make; // until the content is made
        QMetaObject::Connection shown;   // makes it when the dock first shows
    };
    // The window's dock with its content made, if it was still to be made; null for an unknown name.
    QDockWidget* ready(const QString& objectName);
    QMainWindow* m_window;
    QList<Entry> m_entries;
};

} // namespace vmo::ide
