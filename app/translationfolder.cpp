#include "translationfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

QString translationFolder()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString beside = exeDir + QStringLiteral("/Language");
#ifdef RDCP_DATA_DIR_FROM_BIN
    if (!QFileInfo(beside).isDir()) {
        const QString installed
            = QDir::cleanPath(exeDir + QStringLiteral("/" RDCP_DATA_DIR_FROM_BIN "/Language"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
#endif
    return beside;
}

QString qtTranslationFile(const QString &language)
{
    const QString name = QStringLiteral("/qtbase_") + language + QStringLiteral(".qm");
    for (const QString &folder :
        { translationFolder(), QLibraryInfo::location(QLibraryInfo::TranslationsPath) }) {
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    return QString();
}
