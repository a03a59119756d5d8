#include "typedaddress.h"

#include <QStringList>
#include <QVector>

namespace {

// The four values, or an empty list when the text is not well formed.
QVector<int> parts(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 4)
        return {};
    QVector<int> values;
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            return {};
        int value = 0;
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
            value = value * 10 + (c.unicode() - '0');
            if (value > 255)
                return {};
        }
        values << value;
    }
    return values;
}

} // namespace

bool TypedAddress::isWellFormed(const QString &text)
{
    return !parts(text).isEmpty();
}

QString TypedAddress::canonical(const QString &text)
{
    const QVector<int> values = parts(text);
    if (values.isEmpty())
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
}
