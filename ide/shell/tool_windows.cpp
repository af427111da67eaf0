/*
 * Keeps the dock widgets registered with one main window in a list and applies default places,
 * visibility and the saved layout to them. Registration appends to m_entries; the other methods
 * walk it and skip entries whose dock has been deleted. Content given as a factory is made in
 * ready(), reached by a request for the window or by the dock's first appearance on screen.
 * Registration order decides how defaultDesktop() stacks and splits. Register windows before
 * restoreDesktop(), which sets visibility only for the entries it finds.
 */
#include "ide/shell/tool_windows.h"

#include "ide/core/settings_store.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QTabBar>

namespace vmo::ide {

ToolWindows::ToolWindows(QMainWindow* window) : m_window(window)
{
}

// The docks may outlive this list (they go with the main window).
ToolWindows::~ToolWindows()
{
    // The handler captures this but is tied to the dock, so a dock shown after this object is gone
    // would call into freed memory. Entries made by add() hold an empty connection, which
    // disconnect() ignores.
    for (const Entry& e : m_entries)
        QObject::disconnect(e.shown);
}

namespace {
QString titleText(const char* title)
{
    return QCoreApplication::translate("IdeToolWindows", title);
}
} // namespace

QDockWidget* ToolWindows::add(
    const QString& objectName, const char* title, QWidget* content, const DockPlace& place)
{
    auto* dock = new QDockWidget(titleText(title), m_window);
    dock->setObjectName(objectName);
    if (content)
        dock->setWidget(content);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_window->addDockWidget(place.area, dock);
    // A dock shows with the window; shown by itself first, it would lay itself out once more.
    if (!place.visible)
        dock->hide();
    // The title is kept as a bare pointer and read again by retranslate(), so it must outlive this
    // list, as a string literal does.
    m_entries.append({ dock, title, place, {}, {} });
    return dock;
}

QDockWidget* ToolWindows::addLater(
    const QString& objectName, const char* title, std::function<QWidget*()> make, const DockPlace& place)
{
    QDockWidget* dock = add(objectName, title, nullptr, place);
    Entry& entry = m_entries.last();
    entry.make = std::move(make);
    // The lambda captures the name and not the entry, whose address can change when the list
    // grows. Qt also emits this signal when a tab comes to the front, so a window stacked behind
    // others is filled only then.
    entry.shown = QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [this, objectName](bool visible) {
        if (visible)
            content(objectName);
    });
    return dock;
}

QDockWidget* ToolWindows::ready(const QString& objectName)
{
    for (Entry& e : m_entries) {
        if (!e.dock || e.dock->objectName() != objectName)
            continue;
        // After make() has run, e may dangle because the list can have grown, so only this local
        // copy is used. It turns null if make() deletes the dock.
        const QPointer<QDockWidget> dock = e.dock;
        if (e.make) {
            // Taken first: making the content may ask for it again, or add windows.
            const std::function<QWidget*()> make = std::move(e.make);
            // A moved-from std::function is not guaranteed to be empty; the explicit null is what
            // makes a nested call skip this block.
            e.make = nullptr;
            QObject::disconnect(e.shown);
            if (QWidget* content = make(); dock && content)
                dock->setWidget(content);
        }
        return dock;
    }
    return nullptr;
}

QWidget* ToolWindows::content(const QString& objectName)
{
    QDockWidget* dock = ready(objectName);
    return dock ? dock->widget() : nullptr;
}

// Does not make late content, unlike content() and ready(). With a repeated object name the first
// registered dock is found.
QDockWidget* ToolWindows::find(const QString& objectName) const
{
    for (const Entry& e : m_entries)
        if (e.dock && e.dock->objectName() == objectName)
            return e.dock;
    return nullptr;
}

QList<QDockWidget*> ToolWindows::all() const
{
    QList<QDockWidget*> out;
    for (const Entry& e : m_entries)
        if (e.dock)
            out << e.dock;
    return out;
}

void ToolWindows::retranslate()
{
    for (const Entry& e : m_entries)
        if (e.dock)
            e.dock->setWindowTitle(titleText(e.title));
}

void ToolWindows::showDockable(const QString& objectName)
{
    QDockWidget* dock = ready(objectName);
    if (!dock)
        return;
    dock->show();
    dock->raise(); // brings its tab to the front when it is stacked with others
    if (QWidget* w = dock->widget()) {
        w->setFocus();
        if (w->focusPolicy() == Qt::NoFocus)
            dock->setFocus();
    }
}

void ToolWindows::saveDesktop(SettingsStore& store) const
{
    store.write(QStringLiteral("IDE/DockState"), m_window->saveState(LayoutVersion));
    store.write(QStringLiteral("IDE/WindowGeometry"), m_window->saveGeometry());
    // A docked window counts as visible only while the main window is shown, so save before hiding
    // the main window.
    for (const Entry& e : m_entries)
        if (e.dock)
            store.write(QStringLiteral("Forms/%1/Visible").arg(e.dock->objectName()), e.dock->isVisible());
    store.write(QStringLiteral("IDE/DesktopSaved"), true);
}

// The geometry is applied before the dock state, so a false result can still have moved or resized
// the window.
bool ToolWindows::restoreDesktop(const SettingsStore& store)
{
    if (!store.readBool(QStringLiteral("IDE/DesktopSaved"), false))
        return false;
    const QByteArray geometry = store.read(QStringLiteral("IDE/WindowGeometry")).toByteArray();
    if (!geometry.isEmpty())
        m_window->restoreGeometry(geometry);
    // Names in the state that match no window are skipped by Qt; windows it does not know
    // keep their default place.
    if (!m_window->restoreState(store.read(QStringLiteral("IDE/DockState")).toByteArray(), LayoutVersion))
        return false;
    // Runs after restoreState(), which sets visibility too; the stored flag has the last word, and
    // a window with no flag gets its default.
    for (const Entry& e : m_entries)
        if (e.dock)
            e.dock->setVisible(store.readBool(QStringLiteral("Forms/%1/Visible").arg(e.dock->objectName()), e.place.visible));
    return true;
}

void ToolWindows::defaultDesktop()
{
    QHash<QString, QDockWidget*> firstOfGroup;
    QMap<int, QDockWidget*> lastInArea;
    for (const Entry& e : m_entries) {
        QDockWidget* dock = e.dock;
        if (!dock)
            continue;
        dock->setFloating(false);
        m_window->addDockWidget(e.place.area, dock);
        // The area number is part of the key, so one group name used in two areas gives two
        // separate stacks.
        const QString group = e.place.tabGroup.isEmpty() ? QString() : QString::number(int(e.place.area)) + e.place.tabGroup;
        if (!group.isEmpty() && firstOfGroup.contains(group))
            m_window->tabifyDockWidget(firstOfGroup.value(group), dock);
        else if (!group.isEmpty())
            firstOfGroup.insert(group, dock);
        else if (QDockWidget* before = lastInArea.value(int(e.place.area)))
            m_window->splitDockWidget(before, dock,
                e.place.area == Qt::LeftDockWidgetArea || e.place.area == Qt::RightDockWidgetArea ? Qt::Vertical
                                                                                                  : Qt::Horizontal);
        // Tabbed docks are recorded too, so a window without a group that follows a stack is split
        // off from that stack.
        lastInArea.insert(int(e.place.area), dock);
        dock->setVisible(e.place.visible);
    }
    // The first of every stack in front (also before the main window is first shown).
    for (QDockWidget* first : firstOfGroup)
        if (!first->isHidden())
            first->raise();
}

void ToolWindows::hideToolWindows()
{
    for (const Entry& e : m_entries)
        if (e.dock)
            e.dock->hide();
}

} // namespace vmo::ide
