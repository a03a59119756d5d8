#pragma once

class QSettings;
class QString;

// The display language index (0 English, 1 Traditional Chinese, 2 Japanese)
// for a locale name such as "ja_JP" or "zh-HK".
int languageIndexForLocale(const QString &name);

// The stored display language; at the first start, the desktop's, stored so
// that the unit's pages follow it too.
int launchLanguage(QSettings &settings);
