/* RD210 web app glue. Inside the companion program the pages talk to its page
 * bridge (channel object "webViewObj"); in a plain browser they work without it. */
(function (global) {
    'use strict';

    var bridge = null;
    var settled = false;
    var waiting = [];

    function post(url, payload) {
        var body = JSON.stringify(payload);
        // A beacon survives the navigation that often follows a bridge call.
        if (global.navigator && typeof navigator.sendBeacon === 'function') {
            try {
                if (navigator.sendBeacon(url, new Blob([body], { type: 'text/plain;charset=UTF-8' })))
                    return;
            } catch (e) { /* fall through */ }
        }
        try {
            fetch(url, { method: 'POST', body: body, keepalive: true });
        } catch (e) { /* nothing to do */ }
    }

    function settle(b) {
        if (settled)
            return;
        settled = true;
        bridge = b;
        var callbacks = waiting;
        waiting = [];
        callbacks.forEach(function (f) { f(bridge); });
    }

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            settle(null);
            return;
        }
        setTimeout(function () { settle(null); }, 5000);
        var start = function () {
            try {
                new QWebChannel(qt.webChannelTransport, function (channel) {
                    settle(channel.objects.webViewObj || null);
                });
            } catch (e) {
                settle(null);
            }
        };
        if (typeof QWebChannel !== 'undefined') {
            start();
            return;
        }
        var script = document.createElement('script');
        script.src = 'qrc:///qtwebchannel/qwebchannel.js';
        script.onload = start;
        script.onerror = function () { settle(null); };
        document.head.appendChild(script);
    }

    var app = {
        ready: function (f) {
            if (settled)
                f(bridge);
            else
                waiting.push(f);
        },
        hasBridge: function () { return bridge !== null; },
        // Calls a bridge method; the promise gets its result (undefined without a bridge).
        call: function (method) {
            var args = Array.prototype.slice.call(arguments, 1);
            return new Promise(function (resolve) {
                app.ready(function (b) {
                    if (!b || typeof b[method] !== 'function') {
                        resolve(undefined);
                        return;
                    }
                    post('/cgi-bin/pagelog', { type: 'bridge', method: method, args: args });
                    b[method].apply(b, args.concat([function (result) { resolve(result); }]));
                });
            });
        },
        logEvent: function (kind, id, os, value) {
            post('/cgi-bin/pagelog', { type: 'event', kind: kind, id: id, os: os, value: value });
        },
        logPageCall: function (name, args) {
            post('/cgi-bin/pagelog', { type: 'page', function: name, args: args });
        }
    };

    global.RDWebApp = app;
    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', connect);
    else
        connect();
})(window);
