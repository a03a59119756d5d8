#include "downloadplace.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DownloadPlace {

QString startPath(const QString &fileName, const QString &downloadDir, const QString &homeDir)
{
    const QString downloads
        = downloadDir.isNull() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : downloadDir;
    const QString home = homeDir.isNull() ? QDir::homePath() : homeDir;
    const QString folder = !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : home;
    // The name comes from the server: only its last part is a file name.
    const QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ? folder : QDir(folder).filePath(name);
}

} // namespace DownloadPlace
