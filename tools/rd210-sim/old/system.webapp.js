/* RD210 web app glue (firmware 1.x): pages run on their own. */
(function (global) {
    'use strict';

    function post(url, payload) {
        try {
            fetch(url, { method: 'POST', body: JSON.stringify(payload), keepalive: true });
        } catch (e) { /* nothing to do */ }
    }

    var app = {
        ready: function (f) { f(null); },
        hasBridge: function () { return false; },
        call: function () { return Promise.resolve(undefined); },
        logEvent: function (kind, id, os, value) {
            post('/cgi-bin/pagelog', { type: 'event', kind: kind, id: id, os: os, value: value });
        },
        logPageCall: function (name, args) {
            post('/cgi-bin/pagelog', { type: 'page', function: name, args: args });
        }
    };
    global.RDWebApp = app;
})(window);
