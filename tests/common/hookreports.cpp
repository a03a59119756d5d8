#include "hookreports.h"

#include <QSignalSpy>

QStringList hookReports(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << QString::number(args.at(0).toInt()) + QLatin1Char(' ')
                + QLatin1Char(args.at(1).toBool() ? 'c' : '.') + QLatin1Char(args.at(2).toBool() ? 's' : '.')
                + QLatin1Char(args.at(3).toBool() ? 'a' : '.');
    return out;
}
