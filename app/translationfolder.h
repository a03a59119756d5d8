#pragma once

#include <QString>

// The folder with the translation files: "Language" next to the executable
// (the build tree, a Windows installation), else the one installed in the
// data folder beside bin/ (a Linux installation, in any prefix).
QString translationFolder();

// Qt's own translation for a language ("ja", "zh_TW"): the Language folder
// first, so a build can ship it beside the executable, then Qt's. Empty when
// there is none.
QString qtTranslationFile(const QString &language);
