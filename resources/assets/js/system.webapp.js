/* The pair list: the three slots with their actions. */
'use strict';

var SlotCount = 3;
var markedSlot = 0;
var pairBridge = null;

function slotItem(slot) {
    return $('#pairItem_' + slot);
}

function setSidText(el, sid) {
    $(el).attr('data-sid', sid).text(langText(sid));
}

function buildList() {
    var list = $('#pairList');
    var template = document.getElementById('pairItemTemplate');
    for (var slot = 1; slot <= SlotCount; ++slot) {
        var node = $(template.content.firstElementChild.cloneNode(true));
        node.attr('id', 'pairItem_' + slot).attr('data-slot', slot);
        node.find('.pair-name').attr('id', 'BoxModelName_' + slot);
        node.find('.pair-slot').text(slot);
        node.find('.edit-button').attr('id', 'btnEdit_' + slot);
        node.find('.pair-action').attr('id', 'btnPair_' + slot);
        node.find('input[type=radio]').attr('id', 'radio_' + slot).val(String(slot));
        node.find('.pair-remark').attr('id', 'remark_' + slot);
        list.append(node);
    }
}

function resetList() {
    for (var slot = 1; slot <= SlotCount; ++slot) {
        var item = slotItem(slot);
        item.removeClass('paired');
        item.find('.edit-button').hide();
        var action = item.find('.pair-action');
        action.attr('data-role', 'pair');
        setSidText(action, 'Pair');
        item.find('input[type=radio]').prop('disabled', true).prop('checked', false);
        setSidText(item.find('.pair-name'), 'Not Paired');
        item.find('.pair-remark').val('').prop('disabled', true);
    }
    markedSlot = 0;
}

function fillList() {
    resetList();
    if (!pairBridge)
        return;
    bridgeCall(pairBridge, 'getSelectPairIndex').then(function (text) {
        var slot = parseInt(text, 10);
        if (slot >= 1 && slot <= SlotCount) {
            markedSlot = slot;
            $('#radio_' + slot).prop('checked', true);
        }
    }, function () {
        console.log('error');
    });
    bridgeCall(pairBridge, 'getPairDeviceInfo').then(function (text) {
        var entries;
        try {
            entries = JSON.parse(text);
        } catch (e) {
            console.log('error');
            return;
        }
        if (!Array.isArray(entries))
            return;
        entries.forEach(function (entry) {
            var slot = Number(entry.PairIndex);
            if (!(slot >= 1 && slot <= SlotCount))
                return;
            var item = slotItem(slot);
            item.addClass('paired');
            // A device name is no sid: a language change must leave it alone.
            item.find('.pair-name').removeAttr('data-sid').text(slot + '.' + (entry.PairDeviceName || ''));
            item.find('input[type=radio]').prop('disabled', false);
            item.find('.pair-remark').prop('disabled', false).val(entry.PairDeviceRemark || '');
            item.find('.edit-button').show();
            var action = item.find('.pair-action');
            action.attr('data-role', 'unpair');
            setSidText(action, 'Unpair');
        });
    }, function () {
        console.log('error');
    });
}

// A name line too long for its item ends in an ellipsis; its whole text then
// shows on hover.
function titleCutNames() {
    $('#pairList .pair-name-line').each(function () {
        var text = this.textContent.replace(/\s+/g, ' ').trim();
        if (this.scrollWidth > this.clientWidth)
            this.setAttribute('title', text);
        else
            this.removeAttribute('title');
    });
}

function itemSlot(el) {
    return Number($(el).closest('.pair-item').attr('data-slot'));
}

$(function () {
    buildList();
    resetList();
    updateLanguage();
    new MutationObserver(titleCutNames).observe(document.getElementById('pairList'),
                                                { childList: true, characterData: true, subtree: true });
    $(window).on('resize', titleCutNames);

    $('#pairList').on('click', 'input[type=radio]', function () {
        var slot = itemSlot(this);
        var before = markedSlot;
        markedSlot = slot;
        if (slot !== before && pairBridge)
            pairBridge.handleSwitchPairDevice(String(slot));
    });
    $('#pairList').on('click', '.edit-button', function () {
        var slot = itemSlot(this);
        if (pairBridge)
            pairBridge.handlePairEditEvent(String(slot), slot === markedSlot);
    });
    $('#pairList').on('click', '.pair-action', function () {
        var slot = itemSlot(this);
        if (!pairBridge)
            return;
        if ($(this).attr('data-role') === 'unpair')
            pairBridge.handleUnpairDeviceEvent(String(slot), slot === markedSlot);
        else
            pairBridge.handlePairDeviceEvent(String(slot), slot === markedSlot);
    });
    $('#pairList').on('blur', '.pair-remark', function () {
        var text = $(this).val().trim();
        if (!text) {
            $(this).val('');
            return;
        }
        $(this).val(text);
        if (pairBridge)
            pairBridge.updateDeviceRemark(String(itemSlot(this)), text);
    });
    $('#pairList').on('keydown', '.pair-remark', function (ev) {
        if (ev.key === 'Enter')
            this.blur();
    });
    $('#btnClosePairList').on('click', function () {
        if (pairBridge)
            pairBridge.onCloseEvent();
    });
    window.addEventListener('message', function (ev) {
        if (ev.data === 'refreshPage')
            fillList();
    });

    whenParentBridge(function (bridge) {
        pairBridge = bridge;
        updateLanguage();
        fillList();
    });
});
