/* Shared by the local pages. */
'use strict';

function stringReplaceAll(text, search, replacement) {
    return String(text).split(search).join(replacement);
}

// Calls a bridge method; the promise gets its answer.
function bridgeCall(bridge, method) {
    var args = Array.prototype.slice.call(arguments, 2);
    return new Promise(function (resolve, reject) {
        if (!bridge || typeof bridge[method] !== 'function') {
            reject(new Error('no bridge'));
            return;
        }
        bridge[method].apply(bridge, args.concat([resolve]));
    });
}

// Connects a top-level page to the program's bridge and keeps it as
// window.webViewObj. Outside the program (no transport) there is none, and
// done gets null.
var bridgeWaiters = [];
var bridgeSettled = false;

function whenBridge(done) {
    if (bridgeSettled)
        done(window.webViewObj || null);
    else
        bridgeWaiters.push(done);
}

function connectBridge(done) {
    if (done)
        whenBridge(done);
    var settle = function (bridge) {
        if (bridgeSettled)
            return;
        bridgeSettled = true;
        window.webViewObj = bridge;
        var waiting = bridgeWaiters;
        bridgeWaiters = [];
        waiting.forEach(function (f) { f(bridge); });
    };
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        settle(null);
        return;
    }
    var open = function () {
        try {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                settle(channel.objects.webViewObj || null);
            });
        } catch (e) {
            settle(null);
        }
    };
    if (typeof QWebChannel !== 'undefined') {
        open();
        return;
    }
    var script = document.createElement('script');
    script.src = 'qrc:///qtwebchannel/qwebchannel.js';
    script.onload = open;
    script.onerror = function () { settle(null); };
    document.head.appendChild(script);
}
