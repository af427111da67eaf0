#pragma once
// The application's help (Application.HelpFile): HTML, Markdown and plain-text files show in
// a help window of our own; other files (PDF, CHM, ...) and web addresses go to the desktop's
// viewer. Without a help file, with a file that does not exist or with no viewer for it, the
// user gets a message in the application's language instead. THelpOnHelp is the help
// action: without a handler of its own it shows the application's help.

#include "platform/vcl/actions.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QTextBrowser;

namespace vmo::vcl {

enum class HelpResult { Shown, OpenedOutside, NoHelpFile, FileMissing, NoViewer };

// Shows a help file or address; relative names count from the current folder, "\" is a
// separator. Messages for the failures go through the prompter.
HelpResult showHelp(const QString& fileOrUrl);
// Shows Application.HelpFile.
HelpResult showApplicationHelp();

// The help window (made on first use, one per process).
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    static HelpWindow* instance();
    // The window when it exists (tests, shutdown).
    static HelpWindow* current();
    void showFile(const QString& file);
    QString file() const { return m_file; }
    QTextBrowser* browser() const { return m_browser; }

protected:
    void changeEvent(QEvent* event) override;

private:
    HelpWindow();
    void retitle();
    QTextBrowser* m_browser;
    QString m_file;
};

// How files and addresses the help window does not show are opened (the desktop's viewer
// through QDesktopServices by default); false when nothing could open it.
using ExternalViewer = std::function<bool(const QUrl&)>;
void setExternalHelpViewer(ExternalViewer viewer); // empty: the desktop's

class HelpOnHelpAction : public Action {
    Q_OBJECT
public:
    Q_INVOKABLE explicit HelpOnHelpAction(QObject* owner = nullptr);
    // A handler of the list or the action runs instead of the application's help.
    bool execute() override;
};

} // namespace vmo::vcl
