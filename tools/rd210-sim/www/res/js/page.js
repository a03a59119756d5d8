/* Shared by the unit's main pages: the functions the companion program calls. */
'use strict';

var pageRefreshHooks = [];

function timeText() {
    return new Date().toTimeString().slice(0, 8);
}

// Usage report from the companion program: kind, installation id, operating system, value.
function notifyGAEvent(kind, id, os, value) {
    RDWebApp.logEvent(String(kind), String(id), String(os), String(value));
    var list = document.getElementById('eventList');
    if (list) {
        var item = document.createElement('li');
        item.textContent = timeText() + '  kind ' + kind + '  ' + value;
        list.insertBefore(item, list.firstChild);
        while (list.children.length > 8)
            list.removeChild(list.lastChild);
    }
}

function refreshSystemPage() {
    RDWebApp.logPageCall('refreshSystemPage', []);
    fetch('/model', { cache: 'no-store' }).then(function (r) { return r.text(); }).then(function (text) {
        var m = /sys_name="([^"]*)"/.exec(text);
        var el = document.getElementById('modelName');
        if (m && el)
            el.textContent = m[1];
    }).catch(function () { /* the unit may be rebooting */ });
    var stamp = document.getElementById('refreshed');
    if (stamp)
        stamp.textContent = 'Updated ' + timeText();
    pageRefreshHooks.forEach(function (f) { f(); });
}

document.addEventListener('DOMContentLoaded', function () {
    var stamp = document.getElementById('refreshed');
    if (stamp)
        stamp.textContent = 'Updated ' + timeText();
});
