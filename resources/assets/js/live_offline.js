/* The live page's hint: the unit that cannot be reached, a unit of another
 * kind, another device at the unit's address, or the unit on another network. */
'use strict';

var offlineIP = '';
var offlineMessage = 'unavailable';
var otherHostMac = '';
var pairedMac = '';
var otherNetworkName = '';
var otherNetworkIP = '';

function textOf(value) {
    return value === undefined || value === null ? '' : String(value);
}

function drawHint() {
    var el = document.getElementById('hint_string');
    if (!el)
        return;
    if (offlineMessage === 'notRD210') {
        el.textContent = langText('Not RD210');
    } else if (offlineMessage === 'otherHost') {
        var text = stringReplaceAll(langText('Other device at address'), '%s', offlineIP);
        text = stringReplaceAll(text, '%m', otherHostMac);
        el.textContent = stringReplaceAll(text, '%p', pairedMac);
    } else {
        el.textContent = stringReplaceAll(langText('RD210 available'), '%s', offlineIP);
    }
    var anyway = document.getElementById('btnConnectAnyway');
    if (anyway)
        anyway.hidden = offlineMessage !== 'otherHost';

    var network = document.getElementById('network_hint');
    var use = document.getElementById('btnUseNetwork');
    var offered = otherNetworkIP !== '';
    if (network) {
        network.hidden = !offered;
        network.textContent = offered
            ? stringReplaceAll(stringReplaceAll(langText('Answers on other network'), '%n', otherNetworkName), '%s',
                otherNetworkIP)
            : '';
    }
    if (use)
        use.hidden = !offered;
}

// Called by the program with the address of the unit it tried.
function setIP(ip) {
    offlineIP = textOf(ip);
    offlineMessage = 'unavailable';
    drawHint();
}

// Called by the program when the unit named another model.
function setErrorMsg() {
    offlineMessage = 'notRD210';
    drawHint();
}

// Called by the program when another device answers at the unit's address.
function setOtherHost(ip, seenMac, unitMac) {
    offlineIP = textOf(ip);
    otherHostMac = textOf(seenMac);
    pairedMac = textOf(unitMac);
    offlineMessage = 'otherHost';
    drawHint();
}

// Called by the program when the unit answers at an address on another network.
function setOtherNetwork(name, ip) {
    otherNetworkName = textOf(name);
    otherNetworkIP = textOf(ip);
    drawHint();
}

languageChangeHooks.push(drawHint);
