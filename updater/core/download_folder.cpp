/*
 * Tries three places in order and returns a path ending in a slash; the update form creates the
 * folder.
 */
#include "updater/core/download_folder.h"

#include "platform/base/paths.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace vmo::updater {

QString downloadFolder()
{
    const QString env = qEnvironmentVariable("VELMORA_UPDATE_DOWNLOADS");
    if (!env.isEmpty())
        return QDir(env).absolutePath() + u'/';
    const QString beside = Paths::executableDir();
    // The program's own folder is tested, since Download inside it may not exist yet.
    if (::access(QFileInfo(beside).absoluteFilePath().toLocal8Bit().constData(), W_OK) == 0)
        return beside + QStringLiteral("Download/");
    return Paths::stateHome() + QStringLiteral("/velmora/Download/");
}

} // namespace vmo::updater
