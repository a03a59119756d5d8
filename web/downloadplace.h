#pragma once

#include <QString>

// Where the save dialog of a download starts: the user's download folder,
// else the home folder; never the program's working folder, where a dialog
// given a folder that does not exist would start.
namespace DownloadPlace {

// The suggested path for fileName; the folders are the system's unless given.
QString startPath(const QString &fileName, const QString &downloadDir = QString(), const QString &homeDir = QString());

} // namespace DownloadPlace
