/* Text switching of the local pages. Elements to translate carry "data-sid":
 * a sid, or "attr[NAME]" + sid to set the attribute NAME instead. */
'use strict';

var language_select = -1;
var LanguageKeys = ['EN', 'ZH-TW', 'JA', 'DE', 'FR', 'IT', 'ES', 'KO'];
// Run after every switch, so texts drawn by script follow the language.
var languageChangeHooks = [];

var gTxtLib = {
    lang: null,
    map: {},
    set: function (lib, lang) {
        var map = {};
        Object.keys(lib).forEach(function (sid) {
            var entry = lib[sid];
            var text = entry[lang];
            // Languages the table leaves empty show the English text.
            map[sid] = text ? text : (entry.EN || '');
        });
        this.map = map;
        this.lang = lang;
    },
    has: function (id) {
        return this.lang !== null && Object.prototype.hasOwnProperty.call(this.map, id);
    },
    get: function (id) {
        return this.has(id) ? this.map[id] : id;
    }
};

// The text of sid in the page's language; the English text until one is known.
function langText(sid) {
    if (gTxtLib.has(sid))
        return gTxtLib.get(sid);
    var entry = MultiLangLib[sid];
    return entry ? entry.EN : sid;
}

// The bridge reachable from this page: its own, or the one of the page around its frame.
function languageBridge() {
    try {
        return window.parent && window.parent.webViewObj ? window.parent.webViewObj : null;
    } catch (e) {
        return null;
    }
}

// The program's language index, as a promise of a number.
function getSystemLang() {
    var bridge = languageBridge();
    if (!bridge)
        return Promise.reject(new Error('no bridge'));
    return bridgeCall(bridge, 'getSystemLanguage').then(function (text) {
        return parseInt(text, 10);
    });
}

function updateLanguage(value) {
    if (value !== undefined && value !== null) {
        language_select = Number(value);
    } else if (languageBridge()) {
        getSystemLang().then(function (index) {
            if (!isNaN(index))
                language_select = index;
            switchLang();
        }, function () {
            console.log('error');
        });
    }
    switchLang();
}

function switchLang() {
    if (language_select >= 0 && language_select < LanguageKeys.length)
        gTxtLib.set(MultiLangLib, LanguageKeys[language_select]);
    updateMultiLangStr();
    if (gTxtLib.lang !== null)
        document.documentElement.lang = { 'EN': 'en', 'ZH-TW': 'zh-Hant', 'JA': 'ja' }[gTxtLib.lang] || 'en';
    languageChangeHooks.forEach(function (f) { f(); });
}

function updateMultiLangStr() {
    var elements = document.querySelectorAll('[data-sid]');
    Array.prototype.forEach.call(elements, function (el) {
        var sid = el.getAttribute('data-sid');
        var m = /^attr\[([^\]]+)\](.*)$/.exec(sid);
        if (m) {
            if (gTxtLib.has(m[2]))
                el.setAttribute(m[1], gTxtLib.get(m[2]));
        } else if (gTxtLib.has(sid)) {
            el.textContent = gTxtLib.get(sid);
        }
    });
}
