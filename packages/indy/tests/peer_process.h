/*
 * The constructor does the waiting: it starts the child and polls its standard output until the
 * port line is complete, the child stops or 20 seconds pass. The outcome stays in two fields, so a
 * port of 0 means no usable number came and the error text holds what the child printed.
 */
#pragma once
// A loopback server from a Python script of the tests' peers/ folder, run with Debian's
// interpreter: started with its arguments, its "PORT n" line read, ended when dropped.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vmo::indy::testing {

class PeerProcess {
public:
    PeerProcess(const QString& script, const QStringList& args)
    {
        const QString folder = qEnvironmentVariable("VELMORA_INDY_PEERS");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{ folder + u'/' + script } + args);
        QDeadlineTimer deadline(20000);
        QByteArray out;
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const int at = out.indexOf("PORT ");
            // The newline must be there too: a read may end inside the number, and "PORT 80" of
            // "PORT 8080" would pass as whole.
            if (at >= 0 && out.indexOf('\n', at) > at) {
                m_port = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt();
                break;
            }
        }
        if (m_port == 0)
            m_error = QString::fromLocal8Bit(out + m_process.readAllStandardError());
    }
    ~PeerProcess()
    {
        // Closing its standard input gives the script an end of file to stop on; kill follows
        // after three seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    int port() const { return m_port; }
    QString error() const { return m_error; }
    bool running() { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace vmo::indy::testing
