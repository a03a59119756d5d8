#pragma once

class QWebChannel;

// Stops a web channel from waking the program twenty times a second while
// its page sits idle. The channel looks for property changes to send on a
// 50 ms timer that it starts when the page's client reports idle and stops
// only when it sends a change; our bridges' properties never change, so it
// would tick for the whole run. On each tick this sends what is pending, as
// the tick would, and stops the timer; a later change starts it again.
// Harmless where the channel's internals differ: then nothing is watched.
void stopIdlePropertyPolling(QWebChannel *channel);
