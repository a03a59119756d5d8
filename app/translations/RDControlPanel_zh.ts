<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Are you sure you want to exit?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;確定要結束嗎？&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>確定要結束嗎？</translation>
    </message>
    <message>
        <source>Are you sure you want unbind to the %1?</source>
        <translation>確定要解除與 %1 的配對嗎？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Are you sure you want to switch to List%1</source>
        <translation>確定要切換到清單%1嗎？</translation>
    </message>
    <message>
        <source>All settings will be reset to their default value. Do you want to continue?</source>
        <translation>所有設定都將恢復為預設值。要繼續嗎？</translation>
    </message>
    <message>
        <source>The device firmware version is too old. Please upgrade the device firmware first before reconnecting</source>
        <translation>裝置韌體版本過舊，請先升級裝置韌體後再重新連線</translation>
    </message>
    <message>
        <source>List%1 holds %2. Replace it with the new device? Its login and remark will be removed.</source>
        <translation>列表%1 已存放 %2。要以新裝置取代嗎？其登入資訊與備註將被移除。</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>取代</translation>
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
        <translation>配對您的 RD210</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please confirm both RD210 and your computer are connected to network&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;請確認 RD210 與您的電腦都已連上網路&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Auto Search</source>
        <translation>自動搜尋</translation>
    </message>
    <message>
        <source>IP Search</source>
        <translation>IP 搜尋</translation>
    </message>
    <message>
        <source>RD210 online list</source>
        <translation>RD210 線上清單</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;No available devices found, please search again or use IP search&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;找不到可用的裝置，請重新搜尋或使用 IP 搜尋&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Input your RD210 IP address</source>
        <translation>輸入您的 RD210 IP 位址</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>掃描中</translation>
    </message>
    <message>
        <source>Start Pairing</source>
        <translation>開始配對</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your computer cannot connect to the Internet, please check the network connection.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;您的電腦無法連上網際網路，請檢查網路連線。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Retry Connection</source>
        <translation>重新連線</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>重新連線中...</translation>
    </message>
    <message>
        <source>%1 is already running.</source>
        <translation>%1 已在執行中。</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>開啟 %1</translation>
    </message>
    <message>
        <source>Enable global hotkeys</source>
        <translation>啟用全域快捷鍵</translation>
    </message>
    <message>
        <source>Launch on startup</source>
        <translation>開機時啟動</translation>
    </message>
    <message>
        <source>Hotkeys in all programs (reads the keyboard devices)</source>
        <translation>所有程式中的快速鍵（讀取鍵盤裝置）</translation>
    </message>
    <message>
        <source>all programs</source>
        <translation>所有程式</translation>
    </message>
    <message>
        <source>X programs only</source>
        <translation>僅限 X 程式</translation>
    </message>
    <message>
        <source>To read the keyboard devices, your user must be a member of the "input" group (for example: sudo usermod -aG input $USER, then log out and in again).

Membership lets every program you run read every keystroke, in every window, passwords included. Until then, hotkeys reach the unit only from X programs.</source>
        <translation>若要讀取鍵盤裝置，您的使用者必須是「input」群組的成員（例如：sudo usermod -aG input $USER，然後登出再重新登入）。

成為成員後，您執行的每個程式都能讀取您在任何視窗中按下的每個按鍵，包括密碼。在此之前，只有在 X 程式中按下的快速鍵會送到裝置。</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>%1 is connected</source>
        <translation>%1 已連線</translation>
    </message>
    <message>
        <source>%1 is not reachable</source>
        <translation>無法連線到 %1</translation>
    </message>
    <message>
        <source>The password could not be saved: the system's key store cannot be reached or refused it. The login will be asked again at the next start.</source>
        <translation>無法儲存密碼：無法連線到系統的金鑰儲存區，或遭其拒絕。下次啟動時將再次要求登入。</translation>
    </message>
    <message>
        <source>Pairing failed, please confirm network connection</source>
        <translation>配對失敗，請確認網路連線</translation>
    </message>
    <message>
        <source>This device is not an RD210. Please enter the correct IP address.</source>
        <translation>此裝置不是 RD210，請輸入正確的 IP 位址。</translation>
    </message>
    <message>
        <source>Please enter the correct IP</source>
        <translation>請輸入正確的 IP</translation>
    </message>
    <message>
        <source>This device has been paired.</source>
        <translation>此裝置已配對。</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>儲存檔案</translation>
    </message>
</context>
<context>
    <name>SupportReportEntry</name>
    <message>
        <source>Copy support report</source>
        <translation>複製支援報告</translation>
    </message>
    <message>
        <source>The support report has been copied to the clipboard.</source>
        <translation>支援報告已複製到剪貼簿。</translation>
    </message>
    <message>
        <source>Save as File...</source>
        <translation>另存為檔案...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Save support report</source>
        <translation>儲存支援報告</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>文字檔 (*.txt)</translation>
    </message>
    <message>
        <source>The support report could not be saved: %1</source>
        <translation>無法儲存支援報告：%1</translation>
    </message>
</context>
</TS>