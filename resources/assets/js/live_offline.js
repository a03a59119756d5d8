/* The live page's hint: the unit that cannot be reached, or a unit of another kind. */
'use strict';

var offlineIP = '';
var offlineMessage = 'unavailable';

function drawHint() {
    var el = document.getElementById('hint_string');
    if (!el)
        return;
    el.textContent = offlineMessage === 'notRD210'
        ? langText('Not RD210')
        : stringReplaceAll(langText('RD210 available'), '%s', offlineIP);
}

// Called by the program with the address of the unit it tried.
function setIP(ip) {
    offlineIP = ip === undefined || ip === null ? '' : String(ip);
    offlineMessage = 'unavailable';
    drawHint();
}

// Called by the program when the unit named another model.
function setErrorMsg() {
    offlineMessage = 'notRD210';
    drawHint();
}

languageChangeHooks.push(drawHint);
