#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// settings.ini is read by the framework's INI reader, which decodes a value of
// the form @Variant(...) or @DateTime(...) from its binary stream, recursively:
// a file with such a value nested deeply enough exhausts the stack at the first
// read, on every start. This program writes only text and numbers, and the
// reader writes a text that starts with "@" with the "@" doubled, so a file
// with such a value (or one far larger than the program ever writes) was not
// written by it and is moved aside. Anything else is the user's data and stays.
namespace SettingsFileCheck {

// Far above what the program writes: a remark is cut to 64 characters when
// stored, the other values are addresses, names and a login. Earlier releases
// kept a remark of whatever length a page sent; such a file is still read.
constexpr qint64 kMaxSize = 64 * 1024 * 1024;

// True when the reader would decode no value of the contents as a serialised
// variant. Lines, quotes, comments, escapes, lists and trailing blanks are
// taken as the reader takes them, so only a value the reader itself would hand
// to the binary stream is found, and every such value is.
bool hasNoVariantValue(const QByteArray &contents);

// Checks the file at path; when it is not one this program could have written,
// renames it to path + ".corrupt-" + the time and returns the new path (one log
// line). Returns an empty string when the file is missing or fine.
QString moveAsideIfForeign(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

} // namespace SettingsFileCheck
