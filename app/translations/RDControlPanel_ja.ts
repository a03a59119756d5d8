<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Are you sure you want to exit?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;終了してもよろしいですか？&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>終了してもよろしいですか？</translation>
    </message>
    <message>
        <source>Are you sure you want unbind to the %1?</source>
        <translation>%1 とのペアリングを解除してもよろしいですか？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Are you sure you want to switch to List%1</source>
        <translation>リスト%1に切り替えてもよろしいですか？</translation>
    </message>
    <message>
        <source>All settings will be reset to their default value. Do you want to continue?</source>
        <translation>すべての設定が初期値に戻ります。続行しますか？</translation>
    </message>
    <message>
        <source>The device firmware version is too old. Please upgrade the device firmware first before reconnecting</source>
        <translation>デバイスのファームウェアが古すぎます。ファームウェアを更新してから再接続してください</translation>
    </message>
    <message>
        <source>List%1 holds %2. Replace it with the new device? Its login and remark will be removed.</source>
        <translation>リスト%1 には %2 が登録されています。新しいデバイスで置き換えますか？そのログイン情報とメモは削除されます。</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換え</translation>
    </message>
</context>
<context>
    <name>DeviceListItem</name>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Pair your RD210</source>
        <translation>RD210 とペアリング</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please confirm both RD210 and your computer are connected to network&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;RD210 とコンピューターの両方がネットワークに接続されていることを確認してください&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Auto Search</source>
        <translation>自動検索</translation>
    </message>
    <message>
        <source>IP Search</source>
        <translation>IP 検索</translation>
    </message>
    <message>
        <source>RD210 online list</source>
        <translation>RD210 オンライン一覧</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;No available devices found, please search again or use IP search&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;利用できるデバイスが見つかりません。もう一度検索するか IP 検索を使用してください&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Input your RD210 IP address</source>
        <translation>RD210 の IP アドレスを入力</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>スキャン中</translation>
    </message>
    <message>
        <source>Start Pairing</source>
        <translation>ペアリング開始</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your computer cannot connect to the Internet, please check the network connection.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;コンピューターがインターネットに接続できません。ネットワーク接続を確認してください。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Retry Connection</source>
        <translation>再接続</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>再接続中...</translation>
    </message>
    <message>
        <source>%1 is already running.</source>
        <translation>%1 はすでに実行中です。</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 を開く</translation>
    </message>
    <message>
        <source>Enable global hotkeys</source>
        <translation>グローバルホットキーを有効にする</translation>
    </message>
    <message>
        <source>Launch on startup</source>
        <translation>ログイン時に起動</translation>
    </message>
    <message>
        <source>Hotkeys in all programs (reads the keyboard devices)</source>
        <translation>すべてのプログラムでホットキー（キーボードデバイスを読み取る）</translation>
    </message>
    <message>
        <source>all programs</source>
        <translation>すべてのプログラム</translation>
    </message>
    <message>
        <source>X programs only</source>
        <translation>X プログラムのみ</translation>
    </message>
    <message>
        <source>To read the keyboard devices, your user must be a member of the "input" group (for example: sudo usermod -aG input $USER, then log out and in again).

Membership lets every program you run read every keystroke, in every window, passwords included. Until then, hotkeys reach the unit only from X programs.</source>
        <translation>キーボードデバイスを読み取るには、ユーザーが「input」グループのメンバーである必要があります（例: sudo usermod -aG input $USER を実行してから、ログアウトして再度ログインします）。

メンバーになると、あなたが実行するすべてのプログラムが、パスワードを含め、どのウィンドウで押したキーもすべて読み取れるようになります。それまでは、X プログラムで押したホットキーだけがユニットに届きます。</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>%1 is connected</source>
        <translation>%1 に接続しました</translation>
    </message>
    <message>
        <source>%1 is not reachable</source>
        <translation>%1 に接続できません</translation>
    </message>
    <message>
        <source>The password could not be saved: the system's key store cannot be reached or refused it. The login will be asked again at the next start.</source>
        <translation>パスワードを保存できませんでした。システムのキーストアに接続できないか、拒否されました。次回の起動時にもう一度ログインが必要です。</translation>
    </message>
    <message>
        <source>Pairing failed, please confirm network connection</source>
        <translation>ペアリングに失敗しました。ネットワーク接続を確認してください</translation>
    </message>
    <message>
        <source>This device is not an RD210. Please enter the correct IP address.</source>
        <translation>このデバイスは RD210 ではありません。正しい IP アドレスを入力してください。</translation>
    </message>
    <message>
        <source>Please enter the correct IP</source>
        <translation>正しい IP を入力してください</translation>
    </message>
    <message>
        <source>This device has been paired.</source>
        <translation>このデバイスはペアリング済みです。</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>ファイルを保存</translation>
    </message>
</context>
<context>
    <name>SupportReportEntry</name>
    <message>
        <source>Copy support report</source>
        <translation>サポートレポートをコピー</translation>
    </message>
    <message>
        <source>The support report has been copied to the clipboard.</source>
        <translation>サポートレポートをクリップボードにコピーしました。</translation>
    </message>
    <message>
        <source>Save as File...</source>
        <translation>ファイルに保存...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Save support report</source>
        <translation>サポートレポートを保存</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>テキストファイル (*.txt)</translation>
    </message>
    <message>
        <source>The support report could not be saved: %1</source>
        <translation>サポートレポートを保存できませんでした: %1</translation>
    </message>
</context>
</TS>