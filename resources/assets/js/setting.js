/* The settings page: navigation panel and the frame with the pair list. */
'use strict';

var PairListPage = 'system_webapp.html';

// Called by the program: the pair list reads its slots again.
function refreshSystemPage() {
    var frame = document.getElementById('iframe_page');
    if (frame && frame.contentWindow)
        frame.contentWindow.postMessage('refreshPage', '*');
}

function btnWebAppSystemClicked() {
    $('.nav-entry').removeClass('current');
    $('#navPairSetting').addClass('current');
    setNavOpen(false);
    setTimeout(function () {
        document.getElementById('iframe_page').src = PairListPage;
    }, 300);
}

function setNavOpen(open) {
    $('body').toggleClass('nav-open', open);
    $('#navToggle').attr('aria-expanded', open ? 'true' : 'false');
}

// A language change reaches the pair list too.
languageChangeHooks.push(function () {
    var frame = document.getElementById('iframe_page');
    try {
        if (language_select >= 0 && frame && frame.contentWindow && frame.contentWindow.updateLanguage)
            frame.contentWindow.updateLanguage(language_select);
    } catch (e) { /* the frame is loading */ }
});

$(function () {
    $('#navPairSetting').on('click', function (ev) {
        ev.preventDefault();
        btnWebAppSystemClicked();
    });
    $('#navToggle').on('click', function () {
        setNavOpen(!$('body').hasClass('nav-open'));
    });
    connectBridge(function () {
        updateLanguage();
    });
});
