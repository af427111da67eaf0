// Start-up benchmarks time a program from its start to a line it writes to standard error.
#pragma once

#include <QElapsedTimer>
#include <QProcess>

namespace vmo::bench {

// Milliseconds from starting the process to its line on standard error; -1 when it never
// came within 30 s. The process is then left to end (or killed). Standard error is the
// channel waited on: waiting on standard output would only wake at each timeout, and the
// figure would be the next tick or the process's end instead of the line.
inline double msUntilLine(QProcess& p, const QString& program, const QStringList& args, const QByteArray& line)
{
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    double shown = -1;
    while (shown < 0 && p.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        p.waitForReadyRead(20);
        err += p.readAllStandardError();
        if (err.contains(line))
            shown = double(clock.nsecsElapsed()) / 1e6;
    }
    if (!p.waitForFinished(30000))
        p.kill();
    return shown;
}

} // namespace vmo::bench
