/* Settings page of the unit, with the companion program's paired slots. */
'use strict';

var currentSlot = '0';

function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls)
        e.className = cls;
    if (text !== undefined)
        e.textContent = text;
    return e;
}

function showSection(name) {
    document.querySelectorAll('.section').forEach(function (s) { s.hidden = s.id !== name; });
    document.querySelectorAll('.side a').forEach(function (a) {
        a.classList.toggle('active', a.getAttribute('data-section') === name);
    });
}

function renderSlot(list, index, dev) {
    var isCurrent = index === currentSlot;
    var row = el('li', 'slot' + (isCurrent ? ' current' : ''));
    var radio = el('input');
    radio.type = 'radio';
    radio.name = 'pairSlot';
    radio.value = index;
    radio.checked = isCurrent;
    radio.disabled = !dev;
    radio.addEventListener('change', function () {
        if (index !== currentSlot)
            RDWebApp.call('handleSwitchPairDevice', index);
    });
    row.appendChild(radio);
    var text = el('div', 'slotText');
    text.appendChild(el('strong', '', 'Slot ' + index));
    if (dev) {
        text.appendChild(el('span', 'name', dev.PairDeviceRemark || dev.PairDeviceName || ''));
        text.appendChild(el('span', 'ip', dev.PairDeviceIP || ''));
    } else {
        text.appendChild(el('span', 'empty', 'Empty'));
    }
    row.appendChild(text);
    var actions = el('div', 'slotActions');
    var button = function (label, cls, method) {
        var b = el('button', cls, label);
        b.type = 'button';
        b.addEventListener('click', function () { RDWebApp.call(method, index, isCurrent); });
        actions.appendChild(b);
    };
    if (dev) {
        button('Edit', 'btn', 'handlePairEditEvent');
        button('Unpair', 'btn danger', 'handleUnpairDeviceEvent');
    } else {
        button('Pair', 'btn primary', 'handlePairDeviceEvent');
    }
    row.appendChild(actions);
    list.appendChild(row);
}

function renderPairs(infoText, selected) {
    var list = document.getElementById('pairList');
    list.textContent = '';
    var devices = [];
    try {
        devices = JSON.parse(infoText || '[]');
    } catch (e) {
        devices = [];
    }
    if (!Array.isArray(devices))
        devices = [];
    currentSlot = String(selected || '0');
    ['1', '2', '3'].forEach(function (index) {
        var dev = devices.filter(function (d) { return d && String(d.PairIndex) === index; })[0];
        renderSlot(list, index, dev);
    });
}

function loadPairs() {
    if (!RDWebApp.hasBridge())
        return;
    RDWebApp.call('getSelectPairIndex').then(function (selected) {
        return RDWebApp.call('getPairDeviceInfo').then(function (info) { renderPairs(info, selected); });
    });
}

// Opens the paired-device view; the companion program may call it after going back from a switch.
function btnWebAppSystemClicked() {
    RDWebApp.logPageCall('btnWebAppSystemClicked', []);
    showSection('pairSection');
    loadPairs();
}

pageRefreshHooks.push(loadPairs);

document.addEventListener('DOMContentLoaded', function () {
    document.querySelectorAll('.side a').forEach(function (a) {
        a.addEventListener('click', function (ev) {
            ev.preventDefault();
            var name = a.getAttribute('data-section');
            if (name === 'pairSection')
                btnWebAppSystemClicked();
            else
                showSection(name);
        });
    });
    document.getElementById('btnBackToPair').addEventListener('click', function () {
        RDWebApp.call('handleBackToPairPage');
    });
    var confirmBox = document.getElementById('rebootConfirm');
    document.getElementById('btnReboot').addEventListener('click', function () { confirmBox.hidden = false; });
    document.getElementById('btnRebootCancel').addEventListener('click', function () { confirmBox.hidden = true; });
    document.getElementById('btnRebootNow').addEventListener('click', function () {
        confirmBox.hidden = true;
        RDWebApp.call('handleRebootDevice').then(function () {
            return fetch('/cgi-bin/reboot', { method: 'POST' });
        }).then(function () {
            document.getElementById('rebootState').textContent = 'Rebooting, the unit is back in a minute.';
        }).catch(function () { /* the unit went down first */ });
    });
    // The language of the unit's pages, shared with the companion program.
    var language = document.getElementById('languageSelect');
    language.addEventListener('change', function () {
        RDWebApp.call('updateLanguage', Number(language.value));
    });
    RDWebApp.ready(function (bridge) {
        if (bridge) {
            RDWebApp.call('getSystemLanguage').then(function (index) {
                if (index !== undefined && index !== null && index !== '')
                    language.value = String(index);
            });
        }
        document.getElementById('pairUnavailable').hidden = !!bridge;
        document.getElementById('pairTools').hidden = !bridge;
        loadPairs();
    });
    showSection(window.location.hash === '#pair' ? 'pairSection' : 'deviceSection');
});
