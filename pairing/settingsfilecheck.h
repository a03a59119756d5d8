#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// settings.ini is read by the framework's INI reader, which decodes values of
// the form @Variant(...) recursively: a file with such a value nested deeply
// enough exhausts the stack at the first read, on every start. This program
// writes only text and numbers, so a file with such a value (or one far larger
// than the program ever writes) was not written by it and is moved aside.
namespace SettingsFileCheck {

// Larger than anything the program writes by orders of magnitude.
constexpr qint64 kMaxSize = 1024 * 1024;

// True when the file's contents hold no value that the reader would decode as
// a serialised variant. Escapes, quotes and continuation lines are decoded as
// the reader decodes them, so an escaped "@" is found too.
bool hasNoVariantValue(const QByteArray &contents);

// Checks the file at path; when it is not one this program could have written,
// renames it to path + ".corrupt-" + the time and returns the new path (one log
// line). Returns an empty string when the file is missing or fine.
QString moveAsideIfForeign(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

} // namespace SettingsFileCheck
