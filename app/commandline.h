#pragma once

#include "searchdeviceinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The program's command line. Without an option of its own the program
// starts as it always did ("-another" for a background copy, "-hide" from
// the login start, ignored). The script options end the process before the
// window exists: no window, no setting, no part in the single-instance rules.
namespace CommandLine {

enum class Action {
    Start, // the program itself
    ListUnits, // search, print the RD units heard, exit 0
    Help, // usage on stdout, exit 0
    Version, // version on stdout, exit 0
    Misuse, // error and usage on stderr, exit 2
};

constexpr int DefaultWaitMs = 2000;
constexpr int MisuseExitCode = 2;

struct Request
{
    Action action = Action::Start;
    bool json = false;
    int waitMs = DefaultWaitMs;
    QString error; // for Misuse
    // The name the program was started by, for help and errors: the build
    // tree's "RD Control Panel", the installed rd-control-panel.
    QString program = QStringLiteral("RD Control Panel");
};

// arguments without the program path. Qt's own options (-platform, -style,
// ...) are left to the application object; at a start, "--name[=value]" of a
// name the program does not use is left to the web engine.
Request parse(const QStringList &arguments);

// What help, version and misuse answer: the exit code and the bytes for
// stdout and stderr. Nothing for a start or a listing.
struct Reply
{
    int exitCode = 0;
    QByteArray out;
    QByteArray err;
};
std::optional<Reply> reply(const Request &request);

QString usage(const QString &program);
QString versionText();
// The name in a start path (argv[0]): its last part, without Windows' ".exe".
QString programName(const QString &path);

// The RD units of a search list (product name holding "RD"), ordered by
// address, as tab-separated lines (ip, mac, product, model) or as a JSON
// array of objects with those keys.
QList<SearchDeviceInfo> rdUnits(const QList<SearchDeviceInfo> &heard);
QByteArray formatUnits(const QList<SearchDeviceInfo> &units, bool json);

// Handles a script option and returns the exit code; nothing when the
// program is to start as usual. Call first thing in main, before any
// application object exists.
std::optional<int> run(int argc, char *argv[]);
}
