#include "settingsfilecheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace SettingsFileCheck {

namespace {

// The reader's rules, as it applies them to the raw bytes without a text codec
// (each byte is one Latin-1 character).

enum : uchar { Blank = 0x1, Special = 0x2 };

uchar traits(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Blank;
    case '\n':
    case '\r':
        return Blank | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

struct Line
{
    int start = 0;
    int length = 0;
    int equals = -1; // the first "=" outside quotes
};

// The next line from pos: a quoted part or a backslash carries it over a line
// break; an unquoted ";" ends it, and a ";" that starts a line makes the rest
// of that line a comment, quotes and backslashes included.
bool nextLine(const QByteArray &data, int &pos, Line &line)
{
    const int n = data.size();
    bool inQuotes = false;
    int start = pos;
    while (start < n && (traits(data.at(start)) & Blank))
        ++start;
    line.equals = -1;
    int i = start;
    while (i < n) {
        const char c = data.at(i++);
        if (!(traits(c) & Special))
            continue;
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                const char escaped = data.at(i++);
                if (i < n) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';'
            while (i < n && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < n && (traits(data.at(i)) & Blank))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

// The texts the reader makes of a value: one, or the elements of a list when
// the value holds an unquoted ",". Escapes are decoded (an unknown one drops
// both characters, numeric ones wrap at 16 bits), quotes removed, a backslash
// before a line break joins the lines; blanks are dropped at the start of each
// element and, unless it was quoted, at its end back to the last escape.
QStringList valueTexts(const char *raw, int n)
{
    QStringList elements;
    bool isList = false;
    QString text;
    bool inQuotes = false;
    bool quoted = false;
    int keepFrom = 0; // up to the last escape: blanks there stay
    int i = 0;

    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
    };
    const auto chopBlanks = [&] {
        int end = text.size();
        while (end > keepFrom && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
            --end;
        text.truncate(end);
    };
    // A numeric escape from raw[i]; false when it ran to the end of the value.
    const auto numeric = [&](uint value, int base) {
        for (int d; i < n && (d = digitValue(raw[i], base)) >= 0; ++i)
            value = (value * uint(base) + uint(d)) & 0xffff;
        text.append(QChar(ushort(value)));
        return i < n;
    };

    skipBlanks();
    bool chop = true;
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= n) {
                chop = false;
                break;
            }
            const char e = raw[i++];
            switch (e) {
            case 'a':
                text.append(QChar(u'\a'));
                break;
            case 'b':
                text.append(QChar(u'\b'));
                break;
            case 'f':
                text.append(QChar(u'\f'));
                break;
            case 'n':
                text.append(QChar(u'\n'));
                break;
            case 'r':
                text.append(QChar(u'\r'));
                break;
            case 't':
                text.append(QChar(u'\t'));
                break;
            case 'v':
                text.append(QChar(u'\v'));
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                text.append(QLatin1Char(e));
                break;
            case 'x':
                if (i >= n) {
                    chop = false;
                    break;
                }
                if (digitValue(raw[i], 16) >= 0 && !numeric(0, 16))
                    chop = false;
                break;
            case '\n':
            case '\r':
                if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e)
                    ++i;
                break;
            default:
                if (digitValue(e, 8) >= 0 && !numeric(uint(e - '0'), 8))
                    chop = false;
                break;
            }
            if (!chop)
                break;
            keepFrom = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                keepFrom = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            isList = true;
            elements.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            keepFrom = 0;
        } else {
            int j = i + 1;
            while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
                ++j;
            text.append(QLatin1String(raw + i, j - i));
            i = j;
        }
    }
    if (chop && !quoted)
        chopBlanks();
    if (!isList)
        return { text };
    elements.append(text);
    return elements;
}

// Both forms are handed to the binary stream, which reads a variant from it.
bool decodesAsVariant(const QString &text)
{
    return (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")))
        && text.endsWith(QLatin1Char(')'));
}

} // namespace

bool hasNoVariantValue(const QByteArray &contents)
{
    int pos = contents.startsWith("\xef\xbb\xbf") ? 3 : 0;
    Line line;
    while (nextLine(contents, pos, line)) {
        if (contents.at(line.start) == '[' || line.equals < 0)
            continue; // a section header, or a line the reader skips
        const int from = line.equals + 1;
        // In a list one such element is enough: the reader then decodes them all.
        for (const QString &text : valueTexts(contents.constData() + from, line.start + line.length - from)) {
            if (decodesAsVariant(text))
                return false;
        }
    }
    return true;
}

QString moveAsideIfForeign(const QString &path, const QDateTime &now)
{
    QFile file(path);
    if (!file.exists())
        return {};
    bool foreign = file.size() > kMaxSize;
    if (!foreign) {
        if (!file.open(QIODevice::ReadOnly))
            return {}; // the reader cannot read it either
        foreign = !hasNoVariantValue(file.readAll());
        file.close();
    }
    if (!foreign)
        return {};

    const QString base = path + QStringLiteral(".corrupt-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!file.rename(aside)) {
        qDebug().noquote() << QStringLiteral(
            "checkSettingsFile() %1 is not a settings file of this program and "
            "cannot be moved aside: %2")
                                  .arg(path, file.errorString());
        return {};
    }
    qDebug().noquote() << QStringLiteral(
        "checkSettingsFile() %1 is not a settings file of this program; moved "
        "aside as %2, starting with a fresh one")
                              .arg(path, aside);
    return aside;
}

} // namespace SettingsFileCheck
