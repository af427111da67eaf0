#pragma once
// TftpForm: the progress window of the FTP routines (form ftpForm, "Обмен данными"): the speed
// line, a progress bar and a running log. Each operation logs in, walks Dirs, works through
// Files and logs out; every FTP error becomes a log line and a False result. While a
// transfer runs the window's events keep flowing (as the internet library's anti-freeze
// did), and closing the window cancels the transfer.

#include "packages/indy/ftp_session.h"

#include "platform/vcl/form.h"

#include <QElapsedTimer>

#include <memory>

namespace vmo::vcl {
class Label;
class Memo;
class ProgressBar;
class Strings;
} // namespace vmo::vcl

namespace vmo::indy {

class TftpForm : public vcl::Form {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TftpForm(QObject* owner = nullptr);
    ~TftpForm() override;

    bool PutFiles(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool verbose);
    bool GetFiles(const FtpLogin& login, const QString& localDir, const vcl::Strings* dirs, const vcl::Strings* files,
                  bool deleteAfter, bool verbose);
    bool GetFileList(const FtpLogin& login, const vcl::Strings* dirs, vcl::Strings* list, bool details);
    bool DelFiles(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool verbose);

    vcl::Label* speedLabel() const { return m_label; }
    vcl::ProgressBar* progressBar() const { return m_progress; }
    vcl::Memo* logMemo() const { return m_memo; }
    QStringList logLines() const;

    // Stops the transfer under way (its partial file is removed).
    void cancelTransfer() { m_cancel = true; }
    // True while one of the operations above runs. Window events run during a transfer, so
    // a script may ask for another FTP routine meanwhile: the window takes one operation at
    // a time and refuses the second with a log line and False.
    bool running() const { return m_running; }
    void refuseWhileRunning();

protected:
    void doClose(int& action) override;

private:
    enum class Kind { Upload, Download, Delete };
    // Marks an operation running for its whole frame; false (refused) when one runs already.
    class Running;
    void log(const QString& line);
    bool openSession(const FtpLogin& login, bool verbose);
    bool walkDirs(const vcl::Strings* dirs);
    void closeSession();
    FtpSession::Progress transferProgress(bool download, qint64 expected);
    void transferBegins(qint64 expected);
    void transferEnds();

    vcl::Label* m_label = nullptr;
    vcl::ProgressBar* m_progress = nullptr;
    vcl::Memo* m_memo = nullptr;
    std::unique_ptr<FtpSession> m_session;
    QElapsedTimer m_started;
    QElapsedTimer m_pumped;
    qint64 m_expected = 0;
    bool m_cancel = false;
    bool m_busy = false;
    bool m_running = false;
};

// The window the routines use: the last TftpForm the application owns, else null.
TftpForm* findFtpForm();

} // namespace vmo::indy
