#pragma once

#include <QByteArray>
#include <QString>

// What the unit's HTTP answers mean, kept apart from the requests so that the
// rules can be checked without a network.
namespace DeviceReplies {

enum class ModelVerdict {
    NoAnswer, // no reply in time, or a reply without a model name
    Match, // an RD210
    Mismatch, // another model
};

// The value of net_mac="..." in a reply, or "".
QString parseNetMac(const QString &text);
// The value of sys_name="..." in a reply, or "".
QString parseSysName(const QString &text);
// The rule of the model check: a name whose upper-case form holds "RD".
ModelVerdict judgeModelName(const QString &name);
// The value of the Authorization header for the unit's Basic login.
QByteArray basicAuthorization(const QString &username, const QString &password);
// The operating-system label of the usage reports.
QString osProductName();

} // namespace DeviceReplies
