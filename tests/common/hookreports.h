#pragma once

#include <QStringList>

class QSignalSpy;

// The reports caught by a spy on Hook::sendKeyValue, one text each:
// "29 c.." is code 29 with Ctrl down, Shift and Alt up ("csa" when all down).
QStringList hookReports(const QSignalSpy &spy);
