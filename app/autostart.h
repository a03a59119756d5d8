#pragma once

#include <QString>

// Start with the user's login. Windows: a value in the per-user Run key;
// elsewhere: an XDG autostart entry. An entry counts as present when any
// entry's name contains `name`; removing touches only the one named `name`.
namespace Autostart {
bool isEnabled(const QString &name);
void enable(const QString &name, const QString &command);
void disable(const QString &name);
}
