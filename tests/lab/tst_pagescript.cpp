// Page scripts built for the program's page functions reach the function with
// exactly the texts given, in a real web view.
#include "pagejs.h"
#include "pagescript.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

class TestPageScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textsArriveUnchanged_data();
    void textsArriveUnchanged();
    void noArguments();

private:
    QWebEngineView m_view;
};

void TestPageScript::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_view.setHtml(QStringLiteral("<html><body><script>"
                                  "function probe(a, b) { window.got = JSON.stringify([a, b]); }"
                                  "function bare() { window.got = 'bare:' + arguments.length; }"
                                  "</script></body></html>"),
                   QUrl(QStringLiteral("http://10.77.0.10/")));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(m_view.page(), QStringLiteral("typeof probe")), QVariant(QStringLiteral("function")),
                              10000);
}

void TestPageScript::textsArriveUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("single quote") << QStringLiteral("it's");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"");
    QTest::newRow("backslash") << QStringLiteral("C:\\dir\\n\\");
    QTest::newRow("trailing backslash") << QStringLiteral("end\\");
    QTest::newRow("LF") << QStringLiteral("a\nb");
    QTest::newRow("CR") << QStringLiteral("a\rb");
    QTest::newRow("CRLF") << QStringLiteral("a\r\nb");
    QTest::newRow("U+2028") << QStringLiteral("a\u2028b");
    QTest::newRow("U+2029") << QStringLiteral("a\u2029b");
    QTest::newRow("tab and NUL") << QString(QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c"));
    QTest::newRow("breaking out") << QStringLiteral("'); window.pwned = 1; ('");
    QTest::newRow("script end tag") << QStringLiteral("</script><b>x</b>");
    QTest::newRow("all at once") << QStringLiteral("p'a\"s\\s\nw\r\u2028o\u2029rd");
    QTest::newRow("non-Latin") << QStringLiteral("パスワード密碼 \U0001F511");
}

void TestPageScript::textsArriveUnchanged()
{
    QFETCH(QString, text);
    runJs(m_view.page(), QStringLiteral("window.got = null; window.pwned = 0;"));
    // As the program runs them: no result callback.
    m_view.page()->runJavaScript(PageScript::call(QStringLiteral("probe"), { text, QStringLiteral("second") }));
    QTRY_VERIFY_WITH_TIMEOUT(!runJs(m_view.page(), QStringLiteral("window.got")).isNull(), 5000);
    const QJsonArray got
        = QJsonDocument::fromJson(runJs(m_view.page(), QStringLiteral("window.got")).toString().toUtf8()).array();
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).toString(), text);
    QCOMPARE(got.at(1).toString(), QStringLiteral("second"));
    QCOMPARE(runJs(m_view.page(), QStringLiteral("window.pwned")).toInt(), 0);
}

void TestPageScript::noArguments()
{
    QCOMPARE(PageScript::call(QStringLiteral("refreshSystemPage")), QStringLiteral("refreshSystemPage();"));
    QCOMPARE(PageScript::call(QStringLiteral("setIP"), { QStringLiteral("10.0.0.1") }),
             QStringLiteral("setIP('10.0.0.1');"));
    m_view.page()->runJavaScript(PageScript::call(QStringLiteral("bare")));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(m_view.page(), QStringLiteral("window.got")), QVariant(QStringLiteral("bare:0")),
                              5000);
}

RDCP_TEST_MAIN(TestPageScript)
#include "tst_pagescript.moc"
