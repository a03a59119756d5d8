<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Are you sure you want to exit?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Are you sure you want to exit?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>Are you sure you want to exit?</translation>
    </message>
    <message>
        <source>Are you sure you want unbind to the %1?</source>
        <translation>Are you sure you want unbind to the %1?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Are you sure you want to switch to List%1</source>
        <translation>Are you sure you want to switch to List%1</translation>
    </message>
    <message>
        <source>All settings will be reset to their default value. Do you want to continue?</source>
        <translation>All settings will be reset to their default value. Do you want to continue?</translation>
    </message>
    <message>
        <source>The device firmware version is too old. Please upgrade the device firmware first before reconnecting</source>
        <translation>The device firmware version is too old. Please upgrade the device firmware first before reconnecting</translation>
    </message>
    <message>
        <source>List%1 holds %2. Replace it with the new device? Its login and remark will be removed.</source>
        <translation>List%1 holds %2. Replace it with the new device? Its login and remark will be removed.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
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
        <translation>Pair your RD210</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please confirm both RD210 and your computer are connected to network&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please confirm both RD210 and your computer are connected to network&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Auto Search</source>
        <translation>Auto Search</translation>
    </message>
    <message>
        <source>IP Search</source>
        <translation>IP Search</translation>
    </message>
    <message>
        <source>RD210 online list</source>
        <translation>RD210 online list</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;No available devices found, please search again or use IP search&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;No available devices found, please search again or use IP search&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Input your RD210 IP address</source>
        <translation>Input your RD210 IP address</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>Start Pairing</source>
        <translation>Start Pairing</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your computer cannot connect to the Internet, please check the network connection.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your computer cannot connect to the Internet, please check the network connection.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Retry Connection</source>
        <translation>Retry Connection</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconnecting...</translation>
    </message>
    <message>
        <source>%1 is already running.</source>
        <translation>%1 is already running.</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>Enable global hotkeys</source>
        <translation>Enable global hotkeys</translation>
    </message>
    <message>
        <source>Launch on startup</source>
        <translation>Launch on startup</translation>
    </message>
    <message>
        <source>Hotkeys in all programs (reads the keyboard devices)</source>
        <translation>Hotkeys in all programs (reads the keyboard devices)</translation>
    </message>
    <message>
        <source>all programs</source>
        <translation>all programs</translation>
    </message>
    <message>
        <source>X programs only</source>
        <translation>X programs only</translation>
    </message>
    <message>
        <source>To read the keyboard devices, your user must be a member of the "input" group (for example: sudo usermod -aG input $USER, then log out and in again).

Membership lets every program you run read every keystroke, in every window, passwords included. Until then, hotkeys reach the unit only from X programs.</source>
        <translation>To read the keyboard devices, your user must be a member of the "input" group (for example: sudo usermod -aG input $USER, then log out and in again).

Membership lets every program you run read every keystroke, in every window, passwords included. Until then, hotkeys reach the unit only from X programs.</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>%1 is connected</source>
        <translation>%1 is connected</translation>
    </message>
    <message>
        <source>%1 is not reachable</source>
        <translation>%1 is not reachable</translation>
    </message>
    <message>
        <source>The password could not be saved: the system's key store cannot be reached or refused it. The login will be asked again at the next start.</source>
        <translation>The password could not be saved: the system's key store cannot be reached or refused it. The login will be asked again at the next start.</translation>
    </message>
    <message>
        <source>Pairing failed, please confirm network connection</source>
        <translation>Pairing failed, please confirm network connection</translation>
    </message>
    <message>
        <source>This device is not an RD210. Please enter the correct IP address.</source>
        <translation>This device is not an RD210. Please enter the correct IP address.</translation>
    </message>
    <message>
        <source>Please enter the correct IP</source>
        <translation>Please enter the correct IP</translation>
    </message>
    <message>
        <source>This device has been paired.</source>
        <translation>This device has been paired.</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
</context>
<context>
    <name>SupportReportEntry</name>
    <message>
        <source>Copy support report</source>
        <translation>Copy support report</translation>
    </message>
    <message>
        <source>The support report has been copied to the clipboard.</source>
        <translation>The support report has been copied to the clipboard.</translation>
    </message>
    <message>
        <source>Save as File...</source>
        <translation>Save as File...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Save support report</source>
        <translation>Save support report</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>The support report could not be saved: %1</source>
        <translation>The support report could not be saved: %1</translation>
    </message>
</context>
</TS>