/* Login page of the unit. */
'use strict';

var loginBusy = false;

function showLoginError(text) {
    var el = document.getElementById('loginError');
    el.textContent = text;
    el.hidden = !text;
}

function doLogin(account, password) {
    if (loginBusy)
        return Promise.resolve(false);
    loginBusy = true;
    showLoginError('');
    return fetch('/cgi-bin/login', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ account: account, password: password })
    }).then(function (reply) {
        if (!reply.ok)
            throw new Error('refused');
        return RDWebApp.call('handleStoreLoginAuth', account, password).then(function () {
            window.location.href = '/res/html/live.html';
            return true;
        });
    }).catch(function () {
        loginBusy = false;
        showLoginError('Incorrect account or password.');
        return RDWebApp.call('handleLoginFail').then(function () { return false; });
    });
}

// Called by the companion program with the stored login pair.
function autoLogin(account, password) {
    RDWebApp.logPageCall('autoLogin', [account, password]);
    document.getElementById('account').value = account;
    document.getElementById('password').value = password;
    return doLogin(account, password);
}

document.addEventListener('DOMContentLoaded', function () {
    document.getElementById('loginForm').addEventListener('submit', function (ev) {
        ev.preventDefault();
        doLogin(document.getElementById('account').value, document.getElementById('password').value);
    });
    document.getElementById('btnBackToPair').addEventListener('click', function () {
        RDWebApp.call('handleBackToPairPage');
    });
    RDWebApp.ready(function (bridge) {
        if (!bridge)
            return;
        document.getElementById('btnBackToPair').hidden = false;
        RDWebApp.call('notifyAutoLoginReady');
    });
});
