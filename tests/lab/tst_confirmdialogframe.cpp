// The question box as a window manager (openbox) frames it: a dialog of its
// main window, modal, without maximize, its size fixed. (Openbox keeps its
// minimize, which takes the main window along.)
#include "confirmdialog.h"
#include "mainwindow.h"
#include "testmain.h"
#include "xdesktop.h"

class TestConfirmDialogFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void framedAsADialog_data();
    void framedAsADialog();

private:
    XDesktop::Desktop m_desktop;
};

void TestConfirmDialogFrame::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QString error;
    QVERIFY2(m_desktop.start(&error, false), qPrintable(error));
}

void TestConfirmDialogFrame::framedAsADialog_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("exit") << int(ConfirmDialog::TYPE_EXIT);
    QTest::newRow("unpair") << int(ConfirmDialog::TYPE_UNPAIR);
}

void TestConfirmDialogFrame::framedAsADialog()
{
    QFETCH(int, type);
    // The program's own: its main window's one dialog, asked as the tray asks.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ConfirmDialog &dialog = *window.confirmDialog();
    dialog.setType(type);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString id = QString::number(dialog.winId());
    // What the window manager offers: its allowed actions, once it framed the dialog.
    QString actions;
    QVERIFY(XDesktop::waitFor(
        [&] {
            actions = XDesktop::xprop(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            return !actions.isEmpty();
        },
        5000));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    const QString windowType = XDesktop::xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE"));
    QVERIFY2(windowType.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(windowType));
    const QString transient = XDesktop::xprop(id, QStringLiteral("WM_TRANSIENT_FOR"));
    QVERIFY2(transient.contains(QString::number(window.winId(), 16)), qPrintable(transient));
    const QString state = XDesktop::xprop(id, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_MODAL")), qPrintable(state));
    dialog.hide();
}

RDCP_TEST_MAIN(TestConfirmDialogFrame)
#include "tst_confirmdialogframe.moc"
