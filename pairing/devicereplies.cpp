#include "devicereplies.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

namespace DeviceReplies {

namespace {
QString firstCapture(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).captured(1);
}
} // namespace

QString parseNetMac(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("net_mac=\"([^\"]+)\""));
    return firstCapture(pattern, text);
}

QString parseSysName(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("sys_name=\"([^\"]+)\""));
    return firstCapture(pattern, text);
}

ModelVerdict judgeModelName(const QString &name)
{
    if (name.isEmpty())
        return ModelVerdict::NoAnswer;
    return name.toUpper().contains(QLatin1String("RD")) ? ModelVerdict::Match : ModelVerdict::Mismatch;
}

QByteArray basicAuthorization(const QString &username, const QString &password)
{
    return QByteArrayLiteral("Basic ") + QStringLiteral("%1:%2").arg(username, password).toUtf8().toBase64();
}

QString osProductName()
{
#ifdef Q_OS_WIN
    const QSettings registry(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"),
        QSettings::NativeFormat);
    return registry.value(QStringLiteral("ProductName"), QStringLiteral("0")).toString()
        + QStringLiteral(" 64-bits");
#else
    const QString name = QSysInfo::prettyProductName();
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
        ? name + QStringLiteral(" 64-bits")
        : name;
#endif
}

} // namespace DeviceReplies
