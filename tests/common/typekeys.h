#pragma once

#include <QString>

// Types on the lab's display with xdotool, e.g. "key ctrl+c a". XTEST input
// counts as device input, which the RECORD extension sees like a real
// keyboard's. "#Control_R" stands for the keycode of that keysym: given a
// keysym, xdotool also presses the left modifier of its mask.
bool typeKeys(const QString &commands);
