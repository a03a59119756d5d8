#include "pagescript.h"

namespace PageScript {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString call(const QString &function, const QStringList &args)
{
    QStringList literals;
    literals.reserve(args.size());
    for (const QString &a : args)
        literals << QLatin1Char('\'') + escaped(a) + QLatin1Char('\'');
    return function + QLatin1Char('(') + literals.join(QLatin1String(", ")) + QLatin1String(");");
}

} // namespace PageScript
