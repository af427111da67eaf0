/*
 * Sends a help file name or address down one of three routes: the process's single help window for
 * HTML, Markdown and plain text, an outside viewer for the rest, or a message when neither can
 * serve. showHelp() picks the route and reports it as a HelpResult; the application's own help and
 * the help action both end there. Two variables keep state between calls: the open window, which
 * goes away when the user closes it, and a replaceable viewer function.
 */
#include "platform/vcl/help.h"

#include "platform/vcl/application.h"
#include "platform/vcl/ui_language.h"

#include "platform/base/prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vmo::vcl {

namespace {

// Clears itself when the window is deleted on close, so a stale address is never used and the next
// request makes a new window.
QPointer<HelpWindow> g_window;
ExternalViewer g_viewer;

// The three tables share one language order: Russian, Ukrainian, English, Hungarian. A new text
// must keep it, because the language number selects the entry.
const char* const NoHelpText[4] = { "Для этого приложения справка не задана.", "Для цієї програми довідку не задано.",
                                    "No help has been set for this application.", "Ehhez az alkalmazáshoz nincs súgó megadva." };
const char* const MissingText[4] = { "Файл справки не найден:\n%1", "Файл довідки не знайдено:\n%1", "The help file was not found:\n%1",
                                     "A súgófájl nem található:\n%1" };
const char* const NoViewerText[4] = { "Нет программы для просмотра справки:\n%1", "Немає програми для перегляду довідки:\n%1",
                                      "There is no program to show the help:\n%1", "Nincs program a súgó megjelenítéséhez:\n%1" };

// Files the help window shows itself, by suffix.
bool shownInWindow(const QFileInfo& info)
{
    static const QStringList suffixes = { QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("txt"), QStringLiteral("md") };
    // suffix() gives what follows the last dot, so "Guide.HTM" matches as "htm" while
    // "notes.txt.zip" counts as "zip" and goes outside.
    return suffixes.contains(info.suffix().toLower());
}

HelpResult tell(const char* const (&text)[4], const QString& what, HelpResult result)
{
    const int lang = uiLanguage();
    QString message = pickText(text, lang);
    // The text for a missing help setting has no place for a name, and QString::arg() warns when
    // it finds no marker to replace.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(what);
    MessageRequest r;
    r.text = message;
    r.type = MsgDlgType::mtInformation;
    r.buttons = mbOK;
    Prompter::current().message(r);
    return result;
}

bool openOutside(const QUrl& url)
{
    return g_viewer ? g_viewer(url) : QDesktopServices::openUrl(url);
}

} // namespace

HelpResult showHelp(const QString& fileOrUrl)
{
    const QString name = fileOrUrl.trimmed();
    if (name.isEmpty())
        return tell(NoHelpText, QString(), HelpResult::NoHelpFile);
    // A web address goes to the desktop's browser.
    const QUrl url(name, QUrl::StrictMode);
    // A one-letter scheme is a drive: "C:/help/a.htm" parses with scheme "c" and must go on as a
    // path. File addresses go on too, so that they get the existence check and may show in the
    // window.
    if (url.isValid() && url.scheme().size() > 1 && url.scheme() != QLatin1String("file"))
        return openOutside(url) ? HelpResult::OpenedOutside : tell(NoViewerText, name, HelpResult::NoViewer);
    QString path = url.isValid() && url.scheme() == QLatin1String("file") ? url.toLocalFile() : name;
    path.replace(u'\\', u'/');
    // The folder counts only for relative names; an absolute path is taken as it is. A directory
    // fails isFile() and is reported as missing.
    const QFileInfo info(QDir::current(), path);
    if (!info.isFile())
        return tell(MissingText, QDir::toNativeSeparators(info.absoluteFilePath()), HelpResult::FileMissing);
    if (shownInWindow(info)) {
        HelpWindow* w = HelpWindow::instance();
        // Loaded before the window shows; a window already open is reused, and raised in case
        // others cover it.
        w->showFile(info.absoluteFilePath());
        w->show();
        w->raise();
        w->activateWindow();
        return HelpResult::Shown;
    }
    if (openOutside(QUrl::fromLocalFile(info.absoluteFilePath())))
        return HelpResult::OpenedOutside;
    return tell(NoViewerText, info.absoluteFilePath(), HelpResult::NoViewer);
}

HelpResult showApplicationHelp()
{
    return showHelp(Application::instance()->helpFile());
}

void setExternalHelpViewer(ExternalViewer viewer)
{
    g_viewer = std::move(viewer);
}

// ---- the window

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing deletes the window, and with it the page and the browsing history; g_window then
    // turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setOpenLinks(true);
    // Links out of the help (web pages, other programs' files) open in the desktop's viewer.
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 480);
    retitle();
}

HelpWindow* HelpWindow::instance()
{
    if (!g_window)
        g_window = new HelpWindow();
    return g_window.data();
}

HelpWindow* HelpWindow::current()
{
    return g_window.data();
}

void HelpWindow::showFile(const QString& file)
{
    // Keeps the file asked for; following a link inside the browser does not change it.
    m_file = file;
    // Lets the browser find images and pages named relative to the file's own folder.
    m_browser->setSearchPaths({ QFileInfo(file).absolutePath() });
    m_browser->setSource(QUrl::fromLocalFile(file));
    retitle();
}

void HelpWindow::retitle()
{
    // The word comes from the Help button's text, which may be empty. With the title "Stock" the
    // window reads "Help - Stock", without a title just "Help".
    const QString word = Prompter::buttonText(mbHelp, uiLanguage());
    const QString title = Application::instance()->title();
    const QString help = word.isEmpty() ? QStringLiteral("Help") : word;
    setWindowTitle(title.isEmpty() ? help : help + QStringLiteral(" - ") + title);
}

void HelpWindow::changeEvent(QEvent* event)
{
    // Qt sends this event when translators change, so an open window renames itself; the page
    // shown stays as it is.
    if (event->type() == QEvent::LanguageChange)
        retitle();
    QWidget::changeEvent(event);
}

// ---- the action

HelpOnHelpAction::HelpOnHelpAction(QObject* owner) : Action(owner) { }

bool HelpOnHelpAction::execute()
{
    if (designing())
        return false;
    // True from the base means a handler has run, and the application's help must not open on top
    // of it. Otherwise the result is true even if the user only got a message.
    if (Action::execute())
        return true;
    showApplicationHelp();
    return true;
}

} // namespace vmo::vcl
