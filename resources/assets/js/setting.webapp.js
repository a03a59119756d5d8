/* Shared by the settings page and the pair list in its frame: the pair list
 * uses the settings page's bridge, since it has no channel of its own. */
'use strict';

// The bridge of the page around this frame, once it is connected; never
// called outside the program.
function whenParentBridge(done) {
    var parentWindow;
    try {
        parentWindow = window.parent;
    } catch (e) {
        return;
    }
    if (!parentWindow || parentWindow === window || typeof parentWindow.whenBridge !== 'function')
        return;
    parentWindow.whenBridge(function (bridge) {
        if (bridge)
            done(bridge);
    });
}
