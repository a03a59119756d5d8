/* The live page: shown when the unit cannot be reached or is not an RD210. */
'use strict';

$(function () {
    drawHint();
    $('#btnSetting').on('click', function () {
        if (window.webViewObj)
            window.webViewObj.handleSettingClick();
    });
    $('#btnRetry').on('click', function () {
        if (window.webViewObj)
            window.webViewObj.handleReconnectEvent();
    });
    $('#btnConnectAnyway').on('click', function () {
        if (window.webViewObj)
            window.webViewObj.handleConnectAnyway();
    });
    $('#btnUseNetwork').on('click', function () {
        if (window.webViewObj)
            window.webViewObj.handleUseOtherNetwork();
    });
    $('#btnPairOther').on('click', function () {
        var bridge = window.webViewObj;
        if (!bridge)
            return;
        bridgeCall(bridge, 'getSelectPairIndex').then(function (index) {
            bridge.handleOfflinePairOtherEvent(index, true);
        }, function () {
            console.log('error');
        });
    });
    connectBridge(function (bridge) {
        if (bridge)
            updateLanguage();
    });
});
