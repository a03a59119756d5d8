#pragma once

#include <QString>
#include <QUrl>

// What the hotkey link puts on the wire: the unit's WebSocket endpoint and the
// text of one key press.
class HotkeyMessage
{
public:
    // "ACTION_SET_LOCAL_KEYPRESS/p" and the key as compact JSON, modifiers 0/1.
    static QString keyPress(int keycode, bool ctrl, bool shift, bool alt);
    // The unit's hotkey endpoint on the default WebSocket port.
    static QUrl endpoint(const QString &ip);
};
