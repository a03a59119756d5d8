/* Texts of the local pages by string id (sid), one entry per language key.
 * Languages without texts of their own are left empty and fall back to English. */
var MultiLangLib = {
    "RD210 available": {
        "EN": "Device(%s) cannot establish a connection. Please ensure the device is powered on and connected to the network.",
        "ZH-TW": "設備(%s)無法連線，請檢查相關設備是否開機並且連接網路。",
        "JA": "デバイス(%s)が接続できません。関連するデバイスが電源が入っており、ネットワークに接続されているかを確認してください。",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Not RD210": {
        "EN": "This device is not a VO Zod. Please reconnect or re-pair with the VO Zod.",
        "ZH-TW": "此設備不是 VO Zod，請重新連線或重新配對 VO Zod。",
        "JA": "このデバイスは VO Zod ではありません。VO Zod と再接続または再ペアリングしてください。",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Other device at address": {
        "EN": "Another device (MAC %m) now answers at %s, not the paired device (MAC %p).",
        "ZH-TW": "另一台設備（MAC %m）目前在 %s 回應，而不是已配對的設備（MAC %p）。",
        "JA": "%s では別のデバイス（MAC %m）が応答しています。ペアリング済みのデバイス（MAC %p）ではありません。",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Connect anyway": {
        "EN": "Connect anyway",
        "ZH-TW": "仍然連線",
        "JA": "このまま接続する",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Answers on other network": {
        "EN": "%n answers at %s on another network: use it?",
        "ZH-TW": "%n 在另一個網路的 %s 回應：要使用它嗎？",
        "JA": "%n が別のネットワークの %s で応答しています。使用しますか？",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Use other network": {
        "EN": "Use it",
        "ZH-TW": "使用",
        "JA": "使用する",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Retry connection": {
        "EN": "Retry connection",
        "ZH-TW": "重試與此設備連線",
        "JA": "再度接続を試してください",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Pair other RD210": {
        "EN": "Pair with other VO Zod",
        "ZH-TW": "配對其他 VO Zod",
        "JA": "別の VO Zod をペアリングする",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "APP Setting": {
        "EN": "APP setting",
        "ZH-TW": "APP設定",
        "JA": "APPせってい",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Pair Setting": {
        "EN": "Pair setting",
        "ZH-TW": "配對設定",
        "JA": "Pairせってい",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Device Pair List APP": {
        "EN": "VO Zod paired list",
        "ZH-TW": "VO Zod 配對列表",
        "JA": "VO Zod のペアリング済みリスト",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "switchable group": {
        "EN": "switchable group",
        "ZH-TW": "可切換的群組",
        "JA": "切り替え可能なグループ",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Edit": {
        "EN": "Edit",
        "ZH-TW": "編輯",
        "JA": "編集",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Pair": {
        "EN": "Pair",
        "ZH-TW": "配對",
        "JA": "ペア",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Unpair": {
        "EN": "Unpair",
        "ZH-TW": "解除配對",
        "JA": "ペアリングを解除",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    },
    "Not Paired": {
        "EN": "Not Paired",
        "ZH-TW": "沒有配對",
        "JA": "ペアリングされていません",
        "DE": "", "FR": "", "IT": "", "ES": "", "KO": ""
    }
};
