#include "confirmdialog.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

class TestConfirmDialog : public QObject
{
    Q_OBJECT
private slots:
    void types_data();
    void types();
    void closedWithoutOkIsCancel_data();
    void closedWithoutOkIsCancel();
    void buttonsComeBackAfterFirmwareQuestion();
    void switchIndexFollowsTheWord();
    void unknownTypeChangesNothingMore();
    void frame();
    void retranslateResetsTheForm();
};

void TestConfirmDialog::types_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<bool>("cancelVisible");
    QTest::addColumn<QPoint>("okPos");
    QTest::addColumn<QString>("okSignal");
    QTest::addColumn<QString>("cancelSignal");

    const QPoint normal(229, 147);
    QTest::newRow("exit") << 0 << "Are you sure you want to exit?" << "OK" << true << normal
                          << "closeSystemAndResetState" << "";
    QTest::newRow("unpair") << 1 << "Are you sure you want unbind to the RD210 Lab?" << "Confirm" << true << normal
                            << "executeUnpair" << "restoreSelectedIdx";
    QTest::newRow("switch") << 2 << "Are you sure you want to switch to List2" << "Confirm" << true << normal
                            << "executeSwitch" << "restoreSelectedIdx";
    QTest::newRow("reset") << 3 << "All settings will be reset to their default value. Do you want to continue?"
                           << "Confirm" << true << normal << "executeReset" << "";
    QTest::newRow("firmware") << 4
                              << "The device firmware version is too old. Please upgrade the device firmware first "
                                 "before reconnecting"
                              << "Confirm" << false << QPoint(157, 147) << "" << "";
}

void TestConfirmDialog::types()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, okText);
    QFETCH(bool, cancelVisible);
    QFETCH(QPoint, okPos);
    QFETCH(QString, okSignal);
    QFETCH(QString, cancelSignal);

    const QStringList names { "closeSystemAndResetState", "executeUnpair", "executeSwitch", "executeReset",
                              "restoreSelectedIdx" };
    for (const bool pressOk : { true, false }) {
        if (!pressOk && !cancelVisible)
            continue;
        ConfirmDialog dialog;
        QList<QSignalSpy *> spies;
        for (const QString &n : names) {
            const QByteArray sig = "2" + n.toLatin1() + "()";
            spies << new QSignalSpy(&dialog, sig.constData());
        }
        dialog.setDeviceName(QStringLiteral("RD210 Lab"));
        dialog.setSwitchIndex(2);
        dialog.setType(type);
        dialog.show();
        QCOMPARE(dialog.form().label->text(), message);
        QCOMPARE(dialog.form().OkButton->text(), okText);
        QCOMPARE(dialog.form().CancelButton->isVisible(), cancelVisible);
        QCOMPARE(dialog.form().OkButton->pos(), okPos);

        QTest::mouseClick(pressOk ? dialog.form().OkButton : dialog.form().CancelButton, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        const QString expected = pressOk ? okSignal : cancelSignal;
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(spies[i]->count(), names[i] == expected ? 1 : 0);
        qDeleteAll(spies);
    }
}

void TestConfirmDialog::closedWithoutOkIsCancel_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("restores");
    const struct {
        const char *name;
        int type;
        bool restores;
    } types[] = { { "exit", 0, false }, { "unpair", 1, true }, { "switch", 2, true }, { "reset", 3, false },
                  { "firmware", 4, false } };
    for (const auto &t : types) {
        QTest::addRow("%s/escape", t.name) << t.type << true << t.restores;
        QTest::addRow("%s/title bar", t.name) << t.type << false << t.restores;
    }
}

// Escape and the title bar's close button end the question like Cancel: the
// settings page must put back the selection it showed before.
void TestConfirmDialog::closedWithoutOkIsCancel()
{
    QFETCH(int, type);
    QFETCH(bool, byEscape);
    QFETCH(bool, restores);
    ConfirmDialog dialog;
    QSignalSpy restore(&dialog, &ConfirmDialog::restoreSelectedIdx);
    QSignalSpy finished(&dialog, &QDialog::finished);
    const QList<QSignalSpy *> okSignals { new QSignalSpy(&dialog, &ConfirmDialog::closeSystemAndResetState),
                                         new QSignalSpy(&dialog, &ConfirmDialog::executeUnpair),
                                         new QSignalSpy(&dialog, &ConfirmDialog::executeSwitch),
                                         new QSignalSpy(&dialog, &ConfirmDialog::executeReset) };
    auto cleanup = qScopeGuard([&] { qDeleteAll(okSignals); });
    dialog.setType(type);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (byEscape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.windowHandle()->close(); // what the window system's close request does
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(restore.count(), restores ? 1 : 0);
    for (QSignalSpy *spy : okSignals)
        QCOMPARE(spy->count(), 0);

    // Asked again and closed the same way: once more, not twice.
    dialog.setType(type);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(restore.count(), restores ? 2 : 0);
}

void TestConfirmDialog::buttonsComeBackAfterFirmwareQuestion()
{
    ConfirmDialog dialog;
    dialog.setType(ConfirmDialog::TYPE_FIRMWARE_TOO_OLD);
    dialog.setType(ConfirmDialog::TYPE_RESET);
    dialog.show();
    QVERIFY(dialog.form().CancelButton->isVisible());
    QCOMPARE(dialog.form().OkButton->pos(), QPoint(229, 147));
    QCOMPARE(dialog.form().CancelButton->pos(), QPoint(86, 147));
}

void TestConfirmDialog::switchIndexFollowsTheWord()
{
    ConfirmDialog dialog;
    dialog.setSwitchIndex(3);
    dialog.setType(ConfirmDialog::TYPE_SWITCH);
    QVERIFY(dialog.form().label->text().endsWith(QStringLiteral("List3")));
}

void TestConfirmDialog::unknownTypeChangesNothingMore()
{
    ConfirmDialog dialog;
    dialog.setType(ConfirmDialog::TYPE_RESET);
    const QString before = dialog.form().label->text();
    QSignalSpy reset(&dialog, &ConfirmDialog::executeReset);
    dialog.setType(7);
    QCOMPARE(dialog.form().label->text(), before);
    dialog.show();
    QTest::mouseClick(dialog.form().OkButton, Qt::LeftButton);
    QCOMPARE(reset.count(), 0);
}

void TestConfirmDialog::frame()
{
    ConfirmDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("RD Control Panel"));
    QCOMPARE(dialog.size(), QSize(450, 220));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
}

void TestConfirmDialog::retranslateResetsTheForm()
{
    ConfirmDialog dialog;
    dialog.setType(ConfirmDialog::TYPE_RESET);
    dialog.retranslate();
    QCOMPARE(dialog.form().OkButton->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.form().CancelButton->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.form().label->text().contains(QStringLiteral("Are you sure you want to exit?")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("RD Control Panel"));
}

QTEST_MAIN(TestConfirmDialog)
#include "tst_confirmdialog.moc"
