#pragma once

#include <QString>
#include <QStringList>

// Scripts the program runs in pages: a call of one page function with text
// arguments. Every argument is written as a single-quoted JavaScript string
// literal, so the function receives the exact text whatever it holds.
namespace PageScript {

// The literal's inside, without the quotes: backslash, both quotes, every line
// terminator (LF, CR, U+2028, U+2029) and the other control characters are
// escaped.
QString escaped(const QString &text);

// "name('a', 'b');" or, without arguments, "name();".
QString call(const QString &function, const QStringList &args = {});

} // namespace PageScript
