#include "settingsfilecheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace SettingsFileCheck {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters the INI reader makes of the raw bytes: escapes decoded (an
// unknown escape drops both characters, numeric ones wrap at 16 bits), quote
// characters removed, a backslash before a line break joins the lines. Kept:
// separators, comments and blanks, which can only make a match more likely.
QString decoded(const QByteArray &raw)
{
    QString out;
    out.reserve(raw.size());
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        const char c = raw.at(i);
        if (c == '"')
            continue;
        if (c != '\\') {
            out.append(QChar(uchar(c)));
            continue;
        }
        if (++i >= n)
            break;
        const char e = raw.at(i);
        switch (e) {
        case '\n':
            break;
        case '\r':
            if (i + 1 < n && raw.at(i + 1) == '\n')
                ++i;
            break;
        case 'x': {
            uint value = 0;
            bool any = false;
            while (i + 1 < n && hexValue(raw.at(i + 1)) >= 0) {
                value = (value * 16 + uint(hexValue(raw.at(++i)))) & 0xffff;
                any = true;
            }
            if (any)
                out.append(QChar(ushort(value)));
            break;
        }
        case 'a':
            out.append(QChar(u'\a'));
            break;
        case 'b':
            out.append(QChar(u'\b'));
            break;
        case 'f':
            out.append(QChar(u'\f'));
            break;
        case 'n':
            out.append(QChar(u'\n'));
            break;
        case 'r':
            out.append(QChar(u'\r'));
            break;
        case 't':
            out.append(QChar(u'\t'));
            break;
        case 'v':
            out.append(QChar(u'\v'));
            break;
        case '"':
        case '\'':
        case '?':
        case '\\':
            out.append(QLatin1Char(e));
            break;
        default:
            if (isOctal(e)) {
                uint value = uint(e - '0');
                while (i + 1 < n && isOctal(raw.at(i + 1)))
                    value = (value * 8 + uint(raw.at(++i) - '0')) & 0xffff;
                out.append(QChar(ushort(value)));
            }
            break;
        }
    }
    return out;
}

} // namespace

bool hasNoVariantValue(const QByteArray &contents)
{
    const QString text = decoded(contents);
    const QLatin1String marker("@Variant(");
    for (int i = text.indexOf(marker); i >= 0; i = text.indexOf(marker, i + 1)) {
        // "@@Variant(" is how a text value that starts with "@Variant(" is written.
        if (i == 0 || text.at(i - 1) != QLatin1Char('@'))
            return false;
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
        qDebug().noquote() << QStringLiteral("checkSettingsFile() %1 is not a settings file of this program and "
                                             "cannot be moved aside: %2")
                                  .arg(path, file.errorString());
        return {};
    }
    qDebug().noquote() << QStringLiteral("checkSettingsFile() %1 is not a settings file of this program; moved "
                                         "aside as %2, starting with a fresh one")
                              .arg(path, aside);
    return aside;
}

} // namespace SettingsFileCheck
