#include "dataprotection.h"
#include "paireddevicestore.h"
#include "webengineviewobj.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

QStringList s_logLines;
QtMessageHandler s_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_logLines << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

const QString kPwdKey = QStringLiteral("key_pair_device_pwd_1");

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Waits for the protector's key; false when its fetch does not end in time.
bool waitForKey(DataProtector *protector, int timeoutMs = 70000)
{
    protector->fetchKey();
    QElapsedTimer clock;
    clock.start();
    while (protector->keyState() == DataProtector::KeyState::Fetching && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return protector->keyState() != DataProtector::KeyState::Fetching;
}

const char *stateName(DataProtector::KeyState state)
{
    switch (state) {
    case DataProtector::KeyState::NotFetched:
        return "not-fetched";
    case DataProtector::KeyState::Fetching:
        return "fetching";
    case DataProtector::KeyState::Ready:
        return "ready";
    case DataProtector::KeyState::Unavailable:
        return "unavailable";
    }
    return "?";
}

// One run of the program's store in a child process (the session bus, once
// connected, stays for the life of a process). It works through the steps in
// RDCP_DP_STEPS, separated by ";", and prints one line per result:
//   key            wait for the key's fetch to end, print its state
//   state          print the key's state without asking for it
//   device N IP    pair slot N with an address
//   login N PW     store the login pair of slot N
//   pw N           print the password of slot N
//   list           print the pair list the pages get, and the accounts listed
//   pause          print "paused" and wait for a line on stdin
//   events MS      run the event loop for MS milliseconds
//   prefetch       the start-up prefetch on the program's own settings.ini,
//                  then print the state of the program's own key
int runChild(const QString &path)
{
    s_previousHandler = qInstallMessageHandler(captureMessage);
    auto protector = createPlatformDataProtector(qEnvironmentVariable("RDCP_DP_KEY"));
    PairedDeviceStore store(path, protector.get());
    QTextStream out(stdout);
    for (const QString &step : qEnvironmentVariable("RDCP_DP_STEPS").split(u';', Qt::SkipEmptyParts)) {
        const QStringList w = step.split(u' ');
        const int slot = w.value(1).toInt();
        if (w[0] == QLatin1String("key")) {
            waitForKey(protector.get());
            out << "key " << stateName(protector->keyState()) << '\n';
        } else if (w[0] == QLatin1String("state")) {
            out << "state " << stateName(protector->keyState()) << '\n';
        } else if (w[0] == QLatin1String("device")) {
            store.saveDevice(slot, QStringLiteral("RD210"), w.value(2), QString());
        } else if (w[0] == QLatin1String("login")) {
            store.setLoginAuth(slot, QStringLiteral("admin"), w.value(2));
        } else if (w[0] == QLatin1String("pw")) {
            out << "pw " << slot << ' ' << store.devicePassword(slot) << '\n';
        } else if (w[0] == QLatin1String("list")) {
            QStringList accounts;
            for (const PairedDevice &d : store.pairedDevices())
                accounts << QString::number(d.slot) + QLatin1Char('=') + d.account;
            out << "list " << WebEngineViewObj::pairInfoJson(store) << '\n';
            out << "accounts " << accounts.join(u' ') << '\n';
        } else if (w[0] == QLatin1String("prefetch")) {
            PairedDeviceStore::prefetchKey();
            out << "prefetch " << stateName(DataProtector::platform()->keyState()) << '\n';
        } else if (w[0] == QLatin1String("events")) {
            QTest::qWait(slot);
        } else if (w[0] == QLatin1String("pause")) {
            out << "paused" << Qt::endl;
            QTextStream(stdin).readLine();
        }
        out.flush();
    }
    for (const QString &line : qAsConst(s_logLines))
        out << "log " << line << '\n';
    return 0;
}

// A private key store of the lab (tools/lab/keystore) with its own bus, and
// the watcher that answers its unlock prompts.
class KeyStore
{
public:
    KeyStore()
        : m_dir(qEnvironmentVariable("RDCP_LAB_TMP", QDir::tempPath()) + QStringLiteral("/keystore-XXXXXX"))
    { }
    ~KeyStore()
    {
        stopPrompts();
        tool({ QStringLiteral("stop") });
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString address() const { return m_address; }

    bool start(const QStringList &options = {})
    {
        QString out;
        if (!tool(QStringList { QStringLiteral("start") } << options, &out))
            return false;
        m_address = out.trimmed();
        return !m_address.isEmpty();
    }
    bool stopStore() { return tool({ QStringLiteral("stop-store") }); }

    // mode: dismiss, unlock or dismiss-then-unlock.
    void answerPrompts(const QString &mode)
    {
        m_prompts.start(tool(), { QStringLiteral("prompts"), m_dir.path(), mode });
        m_prompts.waitForStarted();
    }
    void stopPrompts()
    {
        if (m_prompts.state() == QProcess::NotRunning)
            return;
        m_prompts.kill();
        m_prompts.waitForFinished();
    }
    // One line per prompt answered so far ("dismissed ...", "unlocked ...").
    QStringList prompts() const
    {
        return readFile(path(QStringLiteral("prompts"))).split(u'\n', Qt::SkipEmptyParts);
    }

    // The entries under our key's name, by collection ("login", "second").
    QStringList entries(const QString &keyName) const
    {
        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        gdbus.setProcessEnvironment(env);
        gdbus.start(QStringLiteral("gdbus"),
            { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
                QStringLiteral("{'key': '%1'}").arg(keyName) });
        gdbus.waitForFinished(10000);
        QStringList collections;
        const QRegularExpression item(QStringLiteral("/org/freedesktop/secrets/collection/(\\w+)/"));
        auto it = item.globalMatch(QString::fromUtf8(gdbus.readAllStandardOutput()));
        while (it.hasNext())
            collections << it.next().captured(1);
        collections.sort();
        return collections;
    }

    // Runs the store's steps (see runChild) in a new process on this bus;
    // between "pause" steps, atPause is called with the lines so far.
    QStringList run(const QString &settings, const QString &keyName, const QString &steps,
        const std::function<void(const QStringList &)> &atPause = {}) const
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RDCP_DP_CHILD"), settings);
        env.insert(QStringLiteral("RDCP_DP_KEY"), keyName);
        env.insert(QStringLiteral("RDCP_DP_STEPS"), steps);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QStringList lines;
        const int pauses = steps.count(QLatin1String("pause"));
        for (int i = 0; i < pauses; ++i) {
            while (!lines.contains(QStringLiteral("paused")) && child.waitForReadyRead(90000))
                lines << QString::fromUtf8(child.readAll()).split(u'\n', Qt::SkipEmptyParts);
            lines.removeAll(QStringLiteral("paused"));
            if (atPause)
                atPause(lines);
            child.write("\n");
        }
        if (!child.waitForFinished(90000))
            child.kill();
        lines << QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    }

private:
    static QString tool() { return QStringLiteral(RDCP_SOURCE_DIR "/tools/lab/keystore"); }
    bool tool(const QStringList &args, QString *out = nullptr) const
    {
        QProcess p;
        p.start(tool(), QStringList { args.first(), m_dir.path() } + args.mid(1));
        const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return ok;
    }

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_prompts;
};

} // namespace

class TstDataProtection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void legacyClearValue();
    void unprotectable_data();
    void unprotectable();
    void noKeyStore();
    void lockedStore_data();
    void lockedStore();
    void storeGoesAway();
    void busGoesAwayKeepsTheProgram();
    void pairListWithLockedStore();
    void startupPrefetch_data();
    void startupPrefetch();

private:
    QString m_path;
    QString m_keyName;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataProtector> m_protector;
    QStringList m_secrets; // texts that must not reach any log line
};

void TstDataProtection::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab's session bus with an unlocked key store (run inside tools/lab/lab)");
    // A key of its own per run, so an earlier run's key does not matter.
    m_keyName = QStringLiteral("lab-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    s_previousHandler = qInstallMessageHandler(captureMessage);
}

void TstDataProtection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("settings.ini"));
    m_protector = createPlatformDataProtector(m_keyName);
    QVERIFY(waitForKey(m_protector.get()));
    QCOMPARE(m_protector->keyState(), DataProtector::KeyState::Ready);
    s_logLines.clear();
    m_secrets.clear();
}

void TstDataProtection::cleanup()
{
    for (const QString &line : qAsConst(s_logLines)) {
        for (const QString &secret : qAsConst(m_secrets))
            QVERIFY2(!line.contains(secret), "a password reached the log");
    }
    m_protector.reset();
}

void TstDataProtection::roundTrip_data()
{
    QTest::addColumn<QString>("password");

    QTest::newRow("ascii") << "Adm1n-pass!";
    QTest::newRow("utf-8") << QStringLiteral("p\u00e4ss\u65e5\u672c");
    QTest::newRow("long") << QString(500, QLatin1Char('x'));
    QTest::newRow("looks protected") << DataProtector::marker() + QStringLiteral("AAAA");
}

void TstDataProtection::roundTrip()
{
    QFETCH(QString, password);
    m_secrets << password;
    {
        PairedDeviceStore store(m_path, m_protector.get());
        store.setLoginAuth(1, QStringLiteral("admin"), password);
        QCOMPARE(store.devicePassword(1), password);
        const QString first = QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString();
        store.setLoginAuth(1, QStringLiteral("admin"), password);
        const QString second = QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString();
        QVERIFY(DataProtector::isSealed(second));
        QVERIFY2(first != second, "each seal takes a fresh nonce");
    }
    const QString text = readFile(m_path);
    QVERIFY(text.contains(QLatin1String("key_pair_device_pwd_1=") + DataProtector::marker()));
    QVERIFY(!text.contains(password));

    // A new run: the key comes back from the key store.
    auto restarted = createPlatformDataProtector(m_keyName);
    QVERIFY(waitForKey(restarted.get()));
    PairedDeviceStore store(m_path, restarted.get());
    QCOMPARE(store.devicePassword(1), password);
}

void TstDataProtection::legacyClearValue()
{
    const QString password = QStringLiteral("clear-legacy-pw");
    m_secrets << password;
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, password);

    PairedDeviceStore store(m_path, m_protector.get());
    QCOMPARE(store.devicePassword(1), password);
    store.setLoginAuth(1, QStringLiteral("admin"), password);
    QSettings(m_path, QSettings::IniFormat).sync();
    QVERIFY(!readFile(m_path).contains(password));
    QVERIFY(DataProtector::isSealed(QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString()));
    QCOMPARE(store.devicePassword(1), password);
}

void TstDataProtection::unprotectable_data()
{
    QTest::addColumn<QString>("damage");

    QTest::newRow("other key") << "other key";
    QTest::newRow("flipped byte") << "flip";
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("not base64") << "garble";
}

void TstDataProtection::unprotectable()
{
    QFETCH(QString, damage);
    const QString password = QStringLiteral("sealed-elsewhere-pw");
    m_secrets << password;

    std::unique_ptr<DataProtector> sealer = damage == QLatin1String("other key")
        ? createPlatformDataProtector(m_keyName + QStringLiteral("-other"))
        : createPlatformDataProtector(m_keyName);
    QVERIFY(waitForKey(sealer.get()));
    QString stored;
    QVERIFY(sealer->seal(password, &stored));
    const int body = DataProtector::marker().size();
    if (damage == QLatin1String("flip"))
        stored[body + 10] = stored.at(body + 10) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    else if (damage == QLatin1String("truncate"))
        stored.truncate(body + 8);
    else if (damage == QLatin1String("garble"))
        stored = DataProtector::marker() + QStringLiteral("***not base64***");
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, stored);

    PairedDeviceStore store(m_path, m_protector.get());
    s_logLines.clear();
    QCOMPARE(store.devicePassword(1), QString());
    QCOMPARE(s_logLines.size(), 1);
    QVERIFY(s_logLines.first().contains(QLatin1String("cannot be unprotected")));
}

void TstDataProtection::noKeyStore()
{
    m_secrets << QStringLiteral("run-only-secret") << QStringLiteral("old-clear-pw");
    QSettings(m_path, QSettings::IniFormat).setValue(kPwdKey, QStringLiteral("old-clear-pw"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RDCP_DP_CHILD"), m_path);
    env.insert(QStringLiteral("RDCP_DP_KEY"), QStringLiteral("lab-no-store"));
    env.insert(QStringLiteral("RDCP_DP_STEPS"),
        QStringLiteral("login 1 run-only-secret-1;login 2 run-only-secret-2;key;pw 1;pw 2"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QVERIFY2(lines.contains(QLatin1String("key unavailable")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("pw 1 run-only-secret-1")));
    QVERIFY(lines.contains(QLatin1String("pw 2 run-only-secret-2")));
    const QStringList logs = lines.filter(QRegularExpression(QStringLiteral("^log ")));
    QCOMPARE(logs.size(), 1);
    QVERIFY(logs.first().contains(QLatin1String("this run only")));
    s_logLines << logs;

    const QString text = readFile(m_path);
    QVERIFY(!text.contains(QLatin1String("run-only-secret")));
    QVERIFY(!text.contains(QLatin1String("old-clear-pw")));
    QVERIFY(!text.contains(QLatin1String("key_pair_device_pwd_")));
    QVERIFY(text.contains(QLatin1String("key_pair_device_account_2=admin")));
}

void TstDataProtection::lockedStore_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("answer");

    const QString locked = QStringLiteral("--locked");
    const QString second = QStringLiteral("--second-default");
    QTest::newRow("dismissed") << QStringList { locked } << "dismiss";
    QTest::newRow("dismissed, unlocked default elsewhere") << QStringList { locked, second } << "dismiss";
    QTest::newRow("unlocked at the prompt") << QStringList { locked, second } << "unlock";
}

// The key's entry sits in a locked collection. When the user refuses to
// unlock it the run goes on without the key, and nothing replaces it.
void TstDataProtection::lockedStore()
{
    QFETCH(QStringList, options);
    QFETCH(QString, answer);
    const bool unlocked = answer == QLatin1String("unlock");
    m_secrets << QStringLiteral("sealed-pw") << QStringLiteral("typed-pw");
    KeyStore keyStore;
    QVERIFY(keyStore.isValid());
    QVERIFY(keyStore.start());
    QStringList lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;login 1 sealed-pw"));
    QVERIFY2(lines.contains(QLatin1String("key ready")), qPrintable(lines.join(u'|')));
    QCOMPARE(keyStore.entries(m_keyName), QStringList { QStringLiteral("login") });
    const QString sealed = QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString();
    QVERIFY(DataProtector::isSealed(sealed));

    QVERIFY(keyStore.start(options));
    keyStore.answerPrompts(answer);
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;pw 1;login 2 typed-pw;pw 2;state"));
    keyStore.stopPrompts();
    QVERIFY2(lines.contains(unlocked ? QLatin1String("key ready") : QLatin1String("key unavailable")),
        qPrintable(lines.join(u'|')));
    // Reading and storing passwords afterwards do not ask again on their own.
    QVERIFY2(lines.contains(unlocked ? QLatin1String("state ready") : QLatin1String("state unavailable")),
        qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(unlocked ? QLatin1String("pw 1 sealed-pw") : QLatin1String("pw 1 ")));
    QVERIFY(lines.contains(QLatin1String("pw 2 typed-pw")));
    const QStringList logs = lines.filter(QRegularExpression(QStringLiteral("^log ")));
    QCOMPARE(logs.size(), unlocked ? 0 : 1);
    if (!unlocked)
        QVERIFY2(logs.first().contains(QLatin1String("locked")), qPrintable(logs.first()));
    s_logLines << logs;
    // Asked once; no second prompt to store a new key, and no new entry.
    QCOMPARE(keyStore.prompts().size(), 1);
    QCOMPARE(keyStore.entries(m_keyName), QStringList { QStringLiteral("login") });
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString(), sealed);
    QVERIFY(!readFile(m_path).contains(QLatin1String("typed-pw")));

    // Next start, the store unlocked: the old key opens what it sealed.
    QVERIFY(keyStore.start());
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;pw 1"));
    QVERIFY2(lines.contains(QLatin1String("pw 1 sealed-pw")), qPrintable(lines.join(u'|')));
}

void TstDataProtection::storeGoesAway()
{
    m_secrets << QStringLiteral("first-pw") << QStringLiteral("second-pw");
    KeyStore keyStore;
    QVERIFY(keyStore.isValid());
    QVERIFY(keyStore.start());
    bool stopped = false;
    QStringList lines = keyStore.run(m_path, m_keyName,
        QStringLiteral("key;login 1 first-pw;pause;pw 1;login 2 second-pw;pw 2"),
        [&](const QStringList &) { stopped = keyStore.stopStore(); });
    QVERIFY(stopped);
    // The key fetched before is all the run needs.
    QVERIFY2(lines.contains(QLatin1String("pw 1 first-pw")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("pw 2 second-pw")));
    QVERIFY(DataProtector::isSealed(
        QSettings(m_path, QSettings::IniFormat).value(QStringLiteral("key_pair_device_pwd_2")).toString()));

    // A run that starts while the store is away: no key, nothing lost.
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;pw 1"));
    QVERIFY2(lines.contains(QLatin1String("key unavailable")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("pw 1 ")));
    s_logLines << lines.filter(QRegularExpression(QStringLiteral("^log ")));

    QVERIFY(keyStore.start());
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;pw 1;pw 2"));
    QVERIFY2(lines.contains(QLatin1String("pw 1 first-pw")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("pw 2 second-pw")));
    QCOMPARE(keyStore.entries(m_keyName), QStringList { QStringLiteral("login") });
}

// The session bus goes (a session ending, a bus restarted) while the key's
// fetch waits at the unlock prompt: GLib would end the process then; the
// program carries on, the fetch left to its limit.
void TstDataProtection::busGoesAwayKeepsTheProgram()
{
    m_secrets << QStringLiteral("bus-pw");
    KeyStore keyStore;
    QVERIFY(keyStore.isValid());
    QVERIFY(keyStore.start());
    QStringList lines = keyStore.run(m_path, m_keyName, QStringLiteral("key;login 1 bus-pw"));
    QVERIFY2(lines.contains(QLatin1String("key ready")), qPrintable(lines.join(u'|')));
    QVERIFY(keyStore.start({ QStringLiteral("--locked") }));
    // Opening the password starts the fetch, which asks to unlock; once the
    // prompt is up, store and bus stop.
    bool prompted = false;
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("pw 1;pause;events 1500;state"), [&](const QStringList &) {
        QProcess stop;
        stop.start(QStringLiteral("bash"),
            { QStringLiteral("-c"),
                QStringLiteral("for i in $(seq 300); do xdotool search --onlyvisible --name '^Unlock ' >/dev/null"
                               " && echo prompt && break; sleep 0.1; done; \"$0\" stop \"$1\""),
                QStringLiteral(RDCP_SOURCE_DIR "/tools/lab/keystore"), keyStore.path(QString()) });
        prompted = stop.waitForFinished(60000) && stop.readAllStandardOutput() == "prompt\n";
    });
    QVERIFY(prompted);
    QVERIFY2(lines.contains(QLatin1String("state fetching")), qPrintable(lines.join(u'|')));
    QVERIFY(DataProtector::isSealed(QSettings(m_path, QSettings::IniFormat).value(kPwdKey).toString()));
}

// Listing the slots never opens a password, so a locked store shows no
// prompt for it; opening one (auto-login) is what asks.
void TstDataProtection::pairListWithLockedStore()
{
    m_secrets << QStringLiteral("pw1");
    KeyStore keyStore;
    QVERIFY(keyStore.isValid());
    QVERIFY(keyStore.start());
    QStringList lines
        = keyStore.run(m_path, m_keyName, QStringLiteral("key;device 1 10.77.0.20;login 1 pw1"));
    QVERIFY2(lines.contains(QLatin1String("key ready")), qPrintable(lines.join(u'|')));

    QVERIFY(keyStore.start({ QStringLiteral("--locked") }));
    keyStore.answerPrompts(QStringLiteral("dismiss"));
    QStringList promptsAtPause;
    lines = keyStore.run(m_path, m_keyName, QStringLiteral("list;state;pause;pw 1;key"),
        [&](const QStringList &) { promptsAtPause = keyStore.prompts(); });
    keyStore.stopPrompts();
    QVERIFY2(lines.contains(QLatin1String(
                 "list [{\"PairDeviceIP\":\"10.77.0.20\",\"PairDeviceName\":\"RD210\",\"PairIndex\":1}]")),
        qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QLatin1String("accounts 1=admin")));
    QVERIFY(lines.contains(QLatin1String("state not-fetched")));
    QCOMPARE(promptsAtPause, QStringList());
    // The password itself does ask; the watcher was there to see it.
    QVERIFY(lines.contains(QLatin1String("key unavailable")));
    QCOMPARE(keyStore.prompts().size(), 1);
    s_logLines << lines.filter(QRegularExpression(QStringLiteral("^log ")));
}

void TstDataProtection::startupPrefetch_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("state");

    QTest::newRow("nothing paired") << QString() << "not-fetched";
    QTest::newRow("clear password") << "old-clear-pw"
                                    << "not-fetched";
    QTest::newRow("sealed password") << DataProtector::marker() + QStringLiteral("AAAA") << "fetching";
}

// The key is fetched at start only when a sealed password needs it, so a
// locked store does not ask a user who has nothing sealed.
void TstDataProtection::startupPrefetch()
{
    QFETCH(QString, password);
    QFETCH(QString, state);
    const QString data = m_dir->filePath(QStringLiteral("data"));
    if (!password.isEmpty()) {
        QSettings settings(data + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("key_pair_device_pwd_3"), password);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RDCP_DP_CHILD"), m_path);
    env.insert(QStringLiteral("RDCP_DP_STEPS"), QStringLiteral("prefetch"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("prefetch ") + state), qPrintable(lines.join(u'|')));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString childPath = qEnvironmentVariable("RDCP_DP_CHILD");
    if (!childPath.isEmpty())
        return runChild(childPath);
    TstDataProtection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataprotection.moc"
