#include "desktoplanguage.h"

#include <QLocale>
#include <QSettings>
#include <QString>

namespace {
const QString kLanguageKey = QStringLiteral("key_launch_device_language");
}

int languageIndexForLocale(const QString &name)
{
    // QLocale falls back to "C" for names it does not know, which is English here.
    const QLocale locale(name);
    switch (locale.language()) {
    case QLocale::Japanese:
        return 2;
    case QLocale::Chinese:
        return locale.country() == QLocale::Taiwan || locale.country() == QLocale::HongKong ? 1 : 0;
    default:
        return 0;
    }
}

int launchLanguage(QSettings &settings)
{
    if (settings.contains(kLanguageKey))
        return settings.value(kLanguageKey).toInt();
    // The messages' language, which LANGUAGE and LC_MESSAGES set apart from the number format.
    const int index
        = languageIndexForLocale(QLocale::system().uiLanguages().value(0, QLocale::system().name()));
    settings.setValue(kLanguageKey, QString::number(index));
    settings.sync();
    return index;
}
