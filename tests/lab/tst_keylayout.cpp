// The keyboard devices' codes are key positions; the X11 source names a key by
// its symbol in the layout. Both must give the hook the same virtual-key
// code for the same key, whatever the layout.
#include "keylayout.h"
#include "keysource.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

// After the Qt headers: Xlib defines macros that clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

struct Seen
{
    int message;
    int vk;
};
QVector<Seen> seen;

constexpr int XOffset = 8; // X keycodes are the kernel's codes plus 8
constexpr int MarkerCode = 88; // KEY_F12, a Windows F12 on every layout
constexpr int MarkerVk = 0x7B;

bool setLayout(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), args) == 0;
}

QString currentLayout()
{
    QProcess p;
    p.start(QStringLiteral("setxkbmap"), { QStringLiteral("-query") });
    p.waitForFinished(10000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("layout:")))
            return line.mid(7).trimmed();
    }
    return QStringLiteral("us");
}

} // namespace

class TestKeyLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsX11Source_data();
    void sameAsX11Source();
};

void TestKeyLayout::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab's Xvfb display (run inside tools/lab/lab)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty(),
        "setxkbmap is not installed (x11-xkb-utils)");
}

void TestKeyLayout::sameAsX11Source_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("code"); // a key whose name shows the layout took effect
    QTest::addColumn<int>("vk");
    QTest::newRow("us") << "us" << 16 << int('Q'); // KEY_Q
    QTest::newRow("fr") << "fr" << 16 << int('A');
    QTest::newRow("de") << "de" << 21 << int('Z'); // KEY_Y
    QTest::newRow("dvorak") << "us(dvorak)" << 16 << 0xDE; // apostrophe
    // The first of two layouts decides; Cyrillic letters have no Windows key
    // in either source.
    QTest::newRow("ru,us") << "ru,us" << 16 << 0;
}

// Every key of the X server typed once, each followed by the marker; what the
// X11 source reports between two markers is that key's code.
void TestKeyLayout::sameAsX11Source()
{
    QFETCH(QString, layout);
    QFETCH(int, code);
    QFETCH(int, vk);

    // Held open first: the X server resets its keymap when its last client goes.
    Display *display = XOpenDisplay(nullptr);
    QVERIFY(display);
    auto closeDisplay = qScopeGuard([display] { XCloseDisplay(display); });
    const QString before = currentLayout();
    auto restore = qScopeGuard([&] {
        setLayout({ QStringLiteral("-model"), QStringLiteral("pc105"), QStringLiteral("-layout"), before,
            QStringLiteral("-option"), QString() });
    });
    QVERIFY(setLayout({ QStringLiteral("-model"), QStringLiteral("pc105"), QStringLiteral("-layout"), layout,
        QStringLiteral("-option"), QString() }));
    const std::optional<DeviceVkTable> devices
        = deviceVkTable({ QStringLiteral("pc105"), layout, QString(), QString() });
    QVERIFY(devices);
    QCOMPARE(int((*devices)[size_t(code)]), vk);

    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);

    seen.clear();
    auto x11 = KeySource::createPlatformSource();
    QVERIFY(x11->start([](int, int message, int vk) { seen.append({ message, vk }); }));
    auto stop = qScopeGuard([&x11] { x11->stop(); });
    QVector<int> typed;
    for (int key = minCode - XOffset; key <= maxCode - XOffset; ++key) {
        if (key <= 0 || key == MarkerCode)
            continue;
        for (int k : { key, MarkerCode }) {
            XTestFakeKeyEvent(display, unsigned(k + XOffset), True, 0);
            XTestFakeKeyEvent(display, unsigned(k + XOffset), False, 0);
        }
        typed << key;
    }
    XSync(display, False);
    auto markers = [] {
        return std::count_if(seen.begin(), seen.end(),
            [](const Seen &s) { return s.vk == MarkerVk && s.message == KeySource::KeyDown; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(int(markers()), typed.size(), 10000);

    QStringList differ;
    int at = 0;
    for (int key : qAsConst(typed)) {
        int x = 0;
        for (; seen[at].vk != MarkerVk; ++at) {
            if (seen[at].message == KeySource::KeyDown)
                x = seen[at].vk;
        }
        at += 2; // the marker's press and release
        const int d = (*devices)[size_t(key)];
        if (x != d)
            differ << QStringLiteral("KEY %1: X11 %2, devices %3").arg(key).arg(x, 0, 16).arg(d, 0, 16);
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.join(QLatin1Char('\n'))));
    // Keys the X11 source does not name stay unnamed: the comparison saw some.
    QVERIFY(std::count(devices->begin(), devices->end(), 0) > 50);
}

QTEST_GUILESS_MAIN(TestKeyLayout)
#include "tst_keylayout.moc"
