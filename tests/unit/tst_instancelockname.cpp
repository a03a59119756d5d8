// The Windows lock's name is the one Qt 5's QSystemSemaphore gives its
// semaphore for the same key, so earlier builds, which used that class, and
// this one serialise their starts. Qt derives the name the same way on every
// platform (only the place differs: a file in the temporary folder here, a
// semaphore in the session's namespace on Windows), so Qt itself is asked here.
#include "instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QtTest>

class TestInstanceLockName : public QObject
{
    Q_OBJECT
private slots:
    void qtsOwnName();
};

void TestInstanceLockName::qtsOwnName()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    {
        QSystemSemaphore semaphore(QStringLiteral(RDCP_INSTANCE_SEMAPHORE_KEY), 1, QSystemSemaphore::Create);
        QVERIFY2(semaphore.acquire(), qPrintable(semaphore.errorString()));
        const QStringList made = QDir(tmp.path()).entryList({ QStringLiteral("qipc_*") }, QDir::Files);
        semaphore.release();
        QCOMPARE(made, QStringList { QStringLiteral(RDCP_INSTANCE_SEMAPHORE_NAME) });
    }
    qputenv("TMPDIR", oldTmp);
    // Written down: the prefix, the key's letters, the SHA-1 of the key.
    QCOMPARE(QStringLiteral(RDCP_INSTANCE_SEMAPHORE_NAME),
        QStringLiteral("qipc_systemsem_BTSemap")
            + QString::fromLatin1(QCryptographicHash::hash("BTSemap", QCryptographicHash::Sha1).toHex()));
}

QTEST_GUILESS_MAIN(TestInstanceLockName)
#include "tst_instancelockname.moc"
