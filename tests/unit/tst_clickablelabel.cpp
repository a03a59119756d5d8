#include "clickablelabel.h"

#include <QSignalSpy>
#include <QtTest>

class TestClickableLabel : public QObject
{
    Q_OBJECT
private slots:
    void pressReportsClickForAnyButton_data();
    void pressReportsClickForAnyButton();
    void hoverReportsEnterAndLeaveOnce();
};

void TestClickableLabel::pressReportsClickForAnyButton_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestClickableLabel::pressReportsClickForAnyButton()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    ClickableLabel label;
    label.resize(100, 30);
    label.show();
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    QTest::mousePress(&label, button);
    QCOMPARE(clicked.count(), 1); // on the press, not the release
    QTest::mouseRelease(&label, button);
    QCOMPARE(clicked.count(), 1);
}

void TestClickableLabel::hoverReportsEnterAndLeaveOnce()
{
    ClickableLabel label;
    QSignalSpy enter(&label, &ClickableLabel::mouseEnterLabel);
    QSignalSpy leave(&label, &ClickableLabel::mouseLeaveLabel);
    QEvent enterEvent(QEvent::Enter);
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &enterEvent);
    QCoreApplication::sendEvent(&label, &leaveEvent);
    QCOMPARE(enter.count(), 1);
    QCOMPARE(leave.count(), 1);
}

QTEST_MAIN(TestClickableLabel)
#include "tst_clickablelabel.moc"
