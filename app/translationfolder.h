#pragma once

#include <QString>

// The folder with the translation files: "Language" next to the executable
// (the build tree, a Windows installation), else the one installed in the
// data folder beside bin/ (a Linux installation, in any prefix).
QString translationFolder();
