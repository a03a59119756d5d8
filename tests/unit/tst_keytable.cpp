#include "hook.h"

#include <QtTest>

class TestKeyTable : public QObject
{
    Q_OBJECT
private slots:
    void keyCode_data();
    void keyCode();
    void onlyListedKeysForwarded();
};

void TestKeyTable::keyCode_data()
{
    QTest::addColumn<int>("vk");
    QTest::addColumn<int>("code");

    struct Row
    {
        const char *name;
        int vk;
        int code;
    };
    static const Row forwarded[] = {
        { "edit/backspace", 8, 14 },
        { "edit/tab", 9, 15 },
        { "edit/enter", 13, 28 },
        { "lock/caps", 20, 58 },
        { "edit/escape", 27, 1 },
        { "edit/space", 32, 57 },
        { "nav/pgup", 33, 104 },
        { "nav/pgdn", 34, 109 },
        { "nav/end", 35, 107 },
        { "nav/home", 36, 102 },
        { "nav/left", 37, 105 },
        { "nav/up", 38, 103 },
        { "nav/right", 39, 106 },
        { "nav/down", 40, 108 },
        { "nav/insert", 45, 110 },
        { "nav/delete", 46, 111 },
        { "digit/0", 48, 11 },
        { "digit/1", 49, 2 },
        { "digit/2", 50, 3 },
        { "digit/3", 51, 4 },
        { "digit/4", 52, 5 },
        { "digit/5", 53, 6 },
        { "digit/6", 54, 7 },
        { "digit/7", 55, 8 },
        { "digit/8", 56, 9 },
        { "digit/9", 57, 10 },
        { "letter/A", 65, 30 },
        { "letter/B", 66, 48 },
        { "letter/C", 67, 46 },
        { "letter/D", 68, 32 },
        { "letter/E", 69, 18 },
        { "letter/F", 70, 33 },
        { "letter/G", 71, 34 },
        { "letter/H", 72, 35 },
        { "letter/I", 73, 23 },
        { "letter/J", 74, 36 },
        { "letter/K", 75, 37 },
        { "letter/L", 76, 38 },
        { "letter/M", 77, 50 },
        { "letter/N", 78, 49 },
        { "letter/O", 79, 24 },
        { "letter/P", 80, 25 },
        { "letter/Q", 81, 16 },
        { "letter/R", 82, 19 },
        { "letter/S", 83, 31 },
        { "letter/T", 84, 20 },
        { "letter/U", 85, 22 },
        { "letter/V", 86, 47 },
        { "letter/W", 87, 17 },
        { "letter/X", 88, 45 },
        { "letter/Y", 89, 21 },
        { "letter/Z", 90, 44 },
        { "numpad/0", 96, 82 },
        { "numpad/1", 97, 79 },
        { "numpad/2", 98, 80 },
        { "numpad/3", 99, 81 },
        { "numpad/4", 100, 75 },
        { "numpad/5", 101, 76 },
        { "numpad/6", 102, 77 },
        { "numpad/7", 103, 71 },
        { "numpad/8", 104, 72 },
        { "numpad/9", 105, 73 },
        { "numpad/multiply", 106, 55 },
        { "numpad/add", 107, 78 },
        { "numpad/subtract", 109, 74 },
        { "numpad/decimal", 110, 83 },
        { "numpad/divide", 111, 98 },
        { "fkey/F1", 112, 59 },
        { "fkey/F2", 113, 60 },
        { "fkey/F3", 114, 61 },
        { "fkey/F4", 115, 62 },
        { "fkey/F5", 116, 63 },
        { "fkey/F6", 117, 64 },
        { "fkey/F7", 118, 65 },
        { "fkey/F8", 119, 66 },
        { "fkey/F9", 120, 67 },
        { "fkey/F10", 121, 68 },
        { "fkey/F11", 122, 87 },
        { "fkey/F12", 123, 88 },
        { "lock/num", 144, 69 },
        { "lock/scroll", 145, 70 },
        { "mod/lshift", 160, 42 },
        { "mod/rshift", 161, 54 },
        { "mod/lctrl", 162, 29 },
        { "mod/rctrl", 163, 97 },
        { "mod/lalt", 164, 56 },
        { "mod/ralt", 165, 100 },
        { "punct/semicolon", 186, 39 },
        { "punct/equals", 187, 13 },
        { "punct/comma", 188, 51 },
        { "punct/minus", 189, 12 },
        { "punct/period", 190, 52 },
        { "punct/slash", 191, 53 },
        { "punct/backquote", 192, 41 },
        { "punct/lbracket", 219, 26 },
        { "punct/backslash", 220, 43 },
        { "punct/rbracket", 221, 27 },
        { "punct/apostrophe", 222, 40 },
    };
    QCOMPARE(int(std::size(forwarded)), 98);
    for (const Row &r : forwarded)
        QTest::newRow(r.name) << r.vk << r.code;

    static const Row dropped[] = {
        { "none/below-range", 7, -1 },
        { "none/clear", 12, -1 },
        { "none/pause", 19, -1 },
        { "none/print", 44, -1 },
        { "none/lwin", 91, -1 },
        { "none/rwin", 92, -1 },
        { "none/apps", 93, -1 },
        { "none/separator", 108, -1 },
        { "none/F13", 124, -1 },
        { "none/generic-shift", 0x10, -1 },
        { "none/generic-ctrl", 0x11, -1 },
        { "none/generic-alt", 0x12, -1 },
        { "none/browser-back", 166, -1 },
        { "none/oem8", 223, -1 },
        { "none/oem102", 226, -1 },
        { "range/zero", 0, -1 },
        { "range/negative", -1, -1 },
        { "range/255", 255, -1 },
        { "range/256", 256, -1 },
        { "range/huge", 0x10041, -1 },
    };
    for (const Row &r : dropped)
        QTest::newRow(r.name) << r.vk << r.code;
}

void TestKeyTable::keyCode()
{
    QFETCH(int, vk);
    QFETCH(int, code);
    QCOMPARE(Hook::keyCodeForVk(vk), code);
}

// Catches a stray entry that the neighbour rows above do not happen to probe.
void TestKeyTable::onlyListedKeysForwarded()
{
    int forwarded = 0;
    for (int vk = 0; vk < 256; ++vk)
        forwarded += Hook::keyCodeForVk(vk) != -1;
    QCOMPARE(forwarded, 98);
}

QTEST_APPLESS_MAIN(TestKeyTable)
#include "tst_keytable.moc"
