// Applying a display language: what a change re-labels, what it leaves, the
// settings page it ends on, and a translation file that is not there.
#include "confirmdialog.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

const QUrl settingsPage(QStringLiteral("qrc:///assets/html/setting.html"));

QWebEngineView *localView(MainWindow &window)
{
    return window.form().pageLocalWeb->findChild<QWebEngineView *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList trayTexts(MainWindow &window)
{
    QStringList texts;
    for (QAction *a : window.trayMenu()->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    return texts;
}

void setStartLanguage(int index)
{
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("key_launch_device_language"), index);
}

// Runs as a copy of this program in a folder of its own, whose Language
// folder holds only the files named: the folder is found next to the executable.
const char kChildEnv[] = "RDCP_LANGUAGE_CHILD";

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void change_data();
    void change();
    void sameIndexDoesNothing();
    void changeBeforeTheLocalViewIsShown();
    void qtTexts_data();
    void qtTexts();
    void missingFile();
    void missingFileChild();
};

void TestLanguages::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestLanguages::init()
{
    if (qEnvironmentVariableIsEmpty(kChildEnv))
        setStartLanguage(0);
}

void TestLanguages::change_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("tray");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("question");
    QTest::newRow("traditional chinese")
        << 1 << "langLoaded zh-TW"
        << QStringList { QString::fromUtf8("開啟 RD Control Panel"), QString::fromUtf8("啟用全域快捷鍵"),
               QString::fromUtf8("開機時啟動"), QString::fromUtf8("複製支援報告"), QString::fromUtf8("結束") }
        << QString::fromUtf8("取消") << QString::fromUtf8("確定要結束嗎？");
    QTest::newRow("japanese") << 2 << "langLoaded ja-JP"
                              << QStringList { QString::fromUtf8("RD Control Panel を開く"),
                                     QString::fromUtf8("グローバルホットキーを有効にする"),
                                     QString::fromUtf8("ログイン時に起動"),
                                     QString::fromUtf8("サポートレポートをコピー"),
                                     QString::fromUtf8("終了") }
                              << QString::fromUtf8("キャンセル")
                              << QString::fromUtf8("終了してもよろしいですか？");
    const QStringList english { "Open RD Control Panel", "Enable global hotkeys", "Launch on startup",
        "Copy support report", "Exit" };
    QTest::newRow("italian: default file") << 5 << "langLoaded default" << english << "Cancel"
                                           << "Are you sure you want to exit?";
    QTest::newRow("unknown: default file") << 42 << "langLoaded default" << english << "Cancel"
                                           << "Are you sure you want to exit?";
}

void TestLanguages::change()
{
    QFETCH(int, index);
    QFETCH(QString, logLine);
    QFETCH(QStringList, tray);
    QFETCH(QString, cancel);
    QFETCH(QString, question);

    MainWindow window;
    // The local view shows another page, the dialog another question.
    localView(window)->load(QUrl(QStringLiteral("about:blank")));
    QTRY_COMPARE_WITH_TIMEOUT(
        localView(window)->page()->requestedUrl(), QUrl(QStringLiteral("about:blank")), 5000);
    window.confirmDialog()->setType(ConfirmDialog::TYPE_UNPAIR);

    LogCapture log;
    window.updateLangString(index);
    const QStringList lines = log.lines();
    QCOMPARE(lines.value(0),
        QStringLiteral("Language package path: \"%1/Language\"").arg(QCoreApplication::applicationDirPath()));
    QCOMPARE(lines.value(1), logLine);
    QCOMPARE(lines.value(2), QStringLiteral("langLoaded true"));

    QCOMPARE(trayTexts(window), tray);
    QCOMPARE(window.confirmDialog()->form().CancelButton->text(), cancel);
    QVERIFY2(window.confirmDialog()->form().label->text().contains(question),
        qPrintable(window.confirmDialog()->form().label->text()));
    QCOMPARE(window.form().btnPair->text(), QCoreApplication::translate("MainWindow", "Start Pairing"));
    QTRY_COMPARE_WITH_TIMEOUT(localView(window)->page()->requestedUrl(), settingsPage, 5000);
}

void TestLanguages::sameIndexDoesNothing()
{
    MainWindow window; // applies index 0
    localView(window)->load(QUrl(QStringLiteral("about:blank")));
    QTRY_COMPARE_WITH_TIMEOUT(
        localView(window)->page()->requestedUrl(), QUrl(QStringLiteral("about:blank")), 5000);
    window.form().btnPair->setText(QStringLiteral("changed"));
    LogCapture log;
    window.updateLangString(0);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(window.form().btnPair->text(), QStringLiteral("changed"));
    QTest::qWait(200); // a reload would have started by now
    QCOMPARE(localView(window)->page()->requestedUrl(), QUrl(QStringLiteral("about:blank")));
}

// Nothing is loaded for a change before the local view was ever shown; the
// settings page opened later comes up in the new language.
void TestLanguages::changeBeforeTheLocalViewIsShown()
{
    MainWindow window; // applies index 0
    setStartLanguage(2); // as the bridge stores it before it asks for the change
    window.updateLangString(2);
    QCOMPARE(window.trayMenu()->actions().first()->text(), QString::fromUtf8("RD Control Panel を開く"));
    QCOMPARE(window.localPage(), 1);
    QTest::qWait(200);
    QCOMPARE(localView(window)->page()->requestedUrl(), QUrl());

    window.showSettingPage();
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(
        runJs(localView(window)->page(), QStringLiteral("document.getElementById('navPairSetting').textContent")),
        QVariant(QString::fromUtf8("Pairせってい")), 10000);
}

void TestLanguages::qtTexts_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QString>("selectAll");
    QTest::newRow("english to japanese")
        << 0 << 2 << QString::fromUtf8("アドレス:") << QString::fromUtf8("すべてを選択");
    QTest::newRow("english to chinese")
        << 0 << 1 << QString::fromUtf8("尋找於：") << QString::fromUtf8("全部選擇");
    QTest::newRow("japanese back to english") << 2 << 0 << "Look in:"
                                              << "Select All";
}

// The file dialog and a text field's menu come from Qt and follow the language too.
void TestLanguages::qtTexts()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, lookIn);
    QFETCH(QString, selectAll);
    setStartLanguage(from);
    MainWindow window;
    window.updateLangString(to);

    QFileDialog dialog(&window);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), lookIn);

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    QVERIFY2(texts.contains(selectAll), qPrintable(texts.join(QLatin1Char('|'))));
}

void TestLanguages::missingFile()
{
    if (!qEnvironmentVariableIsEmpty(kChildEnv))
        QSKIP("runs in the parent");
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("tst_languages"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Language"))));
    // Japanese is there, Traditional Chinese is not.
    for (const char *file : { "RDControlPanel_en.qm", "RDControlPanel_ja.qm" })
        QVERIFY(QFile::copy(
            QCoreApplication::applicationDirPath() + QStringLiteral("/Language/") + QLatin1String(file),
            dir.filePath(QStringLiteral("Language/")) + QLatin1String(file)));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildEnv), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(exe, { QStringLiteral("missingFileChild") });
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitCode() == 0
            && output.contains(QStringLiteral("PASS   : TestLanguages::missingFileChild()")),
        qPrintable(output));
}

void TestLanguages::missingFileChild()
{
    if (qEnvironmentVariableIsEmpty(kChildEnv))
        QSKIP("runs in a copy of this program (missingFile)");
    setStartLanguage(2);
    MainWindow window;
    const QString japanese = QString::fromUtf8("ペアリング開始");
    QCOMPARE(window.form().btnPair->text(), japanese);
    localView(window)->load(QUrl(QStringLiteral("about:blank")));
    QTRY_COMPARE_WITH_TIMEOUT(
        localView(window)->page()->requestedUrl(), QUrl(QStringLiteral("about:blank")), 5000);

    LogCapture log;
    window.updateLangString(1);
    QVERIFY(log.contains(QStringLiteral("langLoaded zh-TW")));
    QVERIFY(log.contains(QStringLiteral("langLoaded false")));
    // Nothing re-labelled or reloaded; the translator holds nothing now.
    QCOMPARE(window.form().btnPair->text(), japanese);
    QCOMPARE(window.trayMenu()->actions().first()->text(), QString::fromUtf8("RD Control Panel を開く"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Start Pairing"), QStringLiteral("Start Pairing"));
    QTest::qWait(200);
    QCOMPARE(localView(window)->page()->requestedUrl(), QUrl(QStringLiteral("about:blank")));
    // The index counts as applied.
    LogCapture again;
    window.updateLangString(1);
    QVERIFY(again.lines().isEmpty());
    setStartLanguage(0);
}

RDCP_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
