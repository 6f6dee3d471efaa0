// lurnd as the customer meets it: the real service on a bus that stands for
// the system bus, with the real bus policy, called by an unprivileged user
// as the face in the customer's session will be.
#include "PrivateSystemBus.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsIO.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Bus name, object path and interface of the service; every call in these cases, root's or the
// customer's, is addressed with these three.
const QString kService = QStringLiteral("org.lurn.Station");
const QString kPath = QStringLiteral("/org/lurn/Station");
const QString kInterface = QStringLiteral("org.lurn.Station1");
// Operator password written into the config at start-up; init and most cases need it to stay
// valid, so any case that changes it puts it back before it ends.
const QString kPassword = QStringLiteral("secreta");
// Names saved at start-up and expected back from GetSettings and in the state of each countdown.
const QStringList kNames = {QStringLiteral("firefox"), QStringLiteral("gimp")};
// Generous: the machine may be building beside the test.
constexpr int kTimeoutMs = 60'000;
// The first wait after too many wrong passwords, made short for the test.
constexpr int kGuessWaitMs = 2'000;

// Outcome of a child process: exit code, stdout and stderr as text.
struct CallResult
{
    // Stays -1 when the process did not start, did not finish in time or did not exit normally, so
    // a check for 0 fails in all three cases.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Qt test object whose cases all share one private bus, one running service and one config
// directory; initTestCase sets them up once and init clears any countdown before each case.
class TestServiceBus final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void customerCalls_data();
    void customerCalls();
    void operatorStartsAndStops();
    void operatorContinues();
    void operatorChangesSettings();
    void wrongPasswordsAreBounded();
    void facePresence();
    void countdownOutlivesKill();
    void customerCannotStandInForService();
    void loginsWaitForPaidTime();

private:
    // Launches a new lurnd on the private bus with the temporary root, replacing any earlier
    // QProcess.
    bool startService();
    // Ends the service with SIGTERM and drops its QProcess; does nothing to a process that has
    // already ended.
    void stopService();
    // GetState over root's connection; on any error it warns and returns an empty map, so every
    // lookup then gives false, 0 or an empty string.
    QVariantMap state();
    QString countdownFile() const { return m_root.filePath(QStringLiteral("state/countdown")); }
    QString configFile() const { return m_root.filePath(QStringLiteral("etc/lurnd.conf")); }
    // Raw bytes of the config file, used to check that nothing changed it and to restore it.
    QByteArray configBytes() const;
    // gdbus call as nobody, the way an unprivileged face (or a customer with
    // a terminal) reaches the service.
    CallResult asCustomer(const QStringList& args);
    // Calls one method on the service's interface as nobody; args are in the text form gdbus
    // parses, so strings need their own quotes.
    CallResult callAsCustomer(const QString& method, const QStringList& args);
    // lurn-login-check as pam_exec runs it, for user in stage (auth: the
    // password on stdin, ended by a NUL).
    // lurn-login-check as pam_exec runs it; in the auth stage typed is what
    // it reads as the password.
    CallResult runLoginCheck(const QString& user, const QString& stage,
                             const QStringList& args = {},
                             const QByteArray& typed = QByteArrayLiteral("clave de cliente"));

    // Temporary root holding etc/lurnd.conf and state/countdown; removed when the test object is
    // destroyed.
    QTemporaryDir m_root;
    // Private bus the service and every caller share, started with the real policy.
    std::unique_ptr<PrivateSystemBus> m_bus;
    std::unique_ptr<QProcess> m_service;
    // Root's own connection to the private bus, named "lurn-test" so cleanupTestCase can close it
    // by that name.
    std::unique_ptr<QDBusConnection> m_connection;
};

// Runs once before any case: writes the config, brings up the bus, connects as root and starts the
// service, in that order, since each step needs the one before.
void TestServiceBus::initTestCase()
{
    // Every case needs root, so the whole class is skipped rather than left to fail one case at a
    // time.
    if (::geteuid() != 0)
        QSKIP("lurnd owns its name only as root, and the customer's calls are made as nobody: "
              "run as root");
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("etc")));
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("state")));

    // The config is written before the service starts, with two rates, two names and the operator
    // password.
    platform::SettingsStore store(
        platform::SettingsStore::FilePath{m_root.filePath(QStringLiteral("etc/lurnd.conf"))});
    StoredSettings settings;
    settings.names = kNames;
    settings.rate1 = QStringLiteral("600");
    settings.rate2 = QStringLiteral("1200");
    settings.password = kPassword;
    saveSettings(store, settings);
    // Closed here so the file is complete on disk before lurnd reads it.
    store.close();

    // LURN_BUS_POLICY and the other LURN_ macros are paths given by the build.
    m_bus = std::make_unique<PrivateSystemBus>(QStringLiteral(LURN_BUS_POLICY));
    QVERIFY2(m_bus->started(), "dbus-daemon did not start");
    // Waits for the bus to accept connections before anything connects to it.
    QVERIFY2(QTest::qWaitFor([this] { return m_bus->listening(); }, kTimeoutMs),
             "the private bus never listened");
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("lurn-test")));
    QVERIFY2(m_connection->isConnected(), qPrintable(m_connection->lastError().message()));
    // A failure here stops the whole class, since no case can run without the service.
    QVERIFY(startService());
}

// Tears down in reverse order: the service first, then root's connection, then the bus.
void TestServiceBus::cleanupTestCase()
{
    stopService();
    if (m_connection)
        QDBusConnection::disconnectFromBus(QStringLiteral("lurn-test"));
    m_connection.reset();
    m_bus.reset();
}

// Runs before every case and every data row.
void TestServiceBus::init()
{
    // Each case begins with no countdown and no lock.
    QDBusMessage stop =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Stop"));
    // Stop with the right password is expected to reply normally even when no countdown is
    // running, so this works whatever state the last case left.
    stop << kPassword;
    const QDBusMessage reply = m_connection->call(stop, QDBus::Block, kTimeoutMs);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Confirms the reset took effect before the case starts.
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
}

bool TestServiceBus::startService()
{
    // A fresh QProcess each time, so a restart after a kill does not reuse the old one.
    m_service = std::make_unique<QProcess>();
    QProcessEnvironment extra;
    // Only this variable is set in the environment passed to startLurnd.
    extra.insert(QStringLiteral("LURND_GUESS_WAIT_MS"), QString::number(kGuessWaitMs));
    return startLurnd(*m_service, QStringLiteral(LURN_LURND), m_bus->address(), m_root.path(),
                      *m_connection, extra, kTimeoutMs);
}

void TestServiceBus::stopService()
{
    // kill is sent to the pid directly; waitForFinished then reaps it so the next start does not
    // find the old process still holding the name.
    if (m_service && m_service->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_service->processId()), SIGTERM);
        m_service->waitForFinished(kTimeoutMs);
    }
    m_service.reset();
}

QVariantMap TestServiceBus::state()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetState"));
    const QDBusReply<QVariantMap> reply = m_connection->call(call, QDBus::Block, kTimeoutMs);
    // Returning an empty map instead of failing keeps state() usable inside QTRY polling loops.
    if (!reply.isValid()) {
        qWarning("GetState failed: %s", qPrintable(reply.error().message()));
        return {};
    }
    return reply.value();
}

QByteArray TestServiceBus::configBytes() const
{
    QFile file(configFile());
    // An unreadable file gives an empty array rather than an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs gdbus through setpriv, switching real and effective ids to nobody and nogroup and clearing
// supplementary groups, so the bus policy sees an unprivileged caller.
CallResult TestServiceBus::asCustomer(const QStringList& args)
{
    QProcess gdbus;
    QProcessEnvironment env;
    // Only PATH and HOME are passed, so nothing from root's environment reaches the child.
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    gdbus.setProcessEnvironment(env);
    QStringList argv = {QStringLiteral("--reuid=nobody"),
                        QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"),
                        QStringLiteral("gdbus"),
                        QStringLiteral("call"),
                        QStringLiteral("--address"),
                        m_bus->address()};
    // setpriv's own options are followed by the gdbus command line, with the caller's arguments
    // appended last.
    gdbus.start(QStringLiteral("setpriv"), argv + args);
    CallResult result;
    // On timeout the child is killed and reaped, and exitCode stays -1.
    if (!gdbus.waitForFinished(kTimeoutMs)) {
        gdbus.kill();
        gdbus.waitForFinished();
        result.err = QStringLiteral("gdbus did not finish");
        return result;
    }
    // gdbus exits non-zero when the call fails and prints the D-Bus error name to stderr, which is
    // what the cases match against.
    result.exitCode = gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
    result.out = QString::fromUtf8(gdbus.readAllStandardOutput());
    result.err = QString::fromUtf8(gdbus.readAllStandardError());
    return result;
}

// Builds the --dest, --object-path and --method options for the service, with the method name
// prefixed by the interface and a dot.
CallResult TestServiceBus::callAsCustomer(const QString& method, const QStringList& args)
{
    return asCustomer(
        QStringList{QStringLiteral("--dest"), kService, QStringLiteral("--object-path"), kPath,
                    QStringLiteral("--method"), kInterface + QLatin1Char('.') + method} +
        args);
}

// Runs the login checker as root with the environment pam_exec would give it: user, stage and
// service name in PAM_ variables, and the system bus pointed at the private one.
CallResult TestServiceBus::runLoginCheck(const QString& user, const QString& stage,
                                         const QStringList& args, const QByteArray& typed)
{
    QProcess checker;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus->address());
    // The checker is given the same etc directory the service uses.
    env.insert(QStringLiteral("CONFIGURATION_DIRECTORY"), m_root.filePath(QStringLiteral("etc")));
    env.insert(QStringLiteral("PAM_USER"), user);
    env.insert(QStringLiteral("PAM_TYPE"), stage);
    env.insert(QStringLiteral("PAM_SERVICE"), QStringLiteral("lightdm"));
    checker.setProcessEnvironment(env);
    checker.start(QStringLiteral(LURN_LOGIN_CHECK), args);
    CallResult result;
    // If the checker cannot start, exitCode stays -1 and err holds Qt's reason.
    if (!checker.waitForStarted(kTimeoutMs)) {
        result.err = checker.errorString();
        return result;
    }
    // Only the auth stage gets input: the typed text followed by a NUL.
    if (stage == QLatin1String("auth"))
        checker.write(typed + '\0');
    // stdin is closed in every stage so a checker reading it sees end of input instead of waiting.
    checker.closeWriteChannel();
    if (!checker.waitForFinished(kTimeoutMs)) {
        checker.kill();
        checker.waitForFinished();
        result.err = QStringLiteral("lurn-login-check did not finish");
        return result;
    }
    result.exitCode = checker.exitStatus() == QProcess::NormalExit ? checker.exitCode() : -1;
    result.out = QString::fromUtf8(checker.readAllStandardOutput());
    result.err = QString::fromUtf8(checker.readAllStandardError());
    return result;
}

// One row per call a customer might make alone; each row gives the destination, path, method,
// gdbus arguments, the expected D-Bus error name and text expected in stdout.
void TestServiceBus::customerCalls_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: the call succeeds
    QTest::addColumn<QString>("output");

    const QString station = kService;
    const QString refused = QStringLiteral("org.lurn.Station1.Error.Refused");
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString denied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    // Start takes password, hours, minutes, seconds, a flag choosing the rate, and warning
    // minutes.
    const QString start = QStringLiteral("org.lurn.Station1.Start");
    QTest::newRow("GetState, by anyone")
        << station << kPath << QStringLiteral("org.lurn.Station1.GetState") << QStringList()
        << QString() << QStringLiteral("'running': <false>");
    QTest::newRow("Introspect, by anyone")
        << station << kPath << QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")
        << QStringList() << QString() << QStringLiteral("org.lurn.Station1");
    // 'mala' serves as a wrong password throughout.
    QTest::newRow("Start with a wrong password")
        << station << kPath << start
        << QStringList{QStringLiteral("'mala'"), "1", "0", "0", "false", "0"} << refused
        << QString();
    QTest::newRow("Start with an empty password")
        << station << kPath << start
        << QStringList{QStringLiteral("''"), "1", "0", "0", "false", "0"} << refused << QString();
    QTest::newRow("Stop with a wrong password")
        << station << kPath << QStringLiteral("org.lurn.Station1.Stop")
        << QStringList{QStringLiteral("'mala'")} << refused << QString();
    // A wrong password to Unlock is not an error: the reply is false.
    QTest::newRow("Unlock with a wrong password")
        << station << kPath << QStringLiteral("org.lurn.Station1.Unlock")
        << QStringList{QStringLiteral("'mala'")} << QString() << QStringLiteral("(false,)");
    // Zero hours, minutes and seconds is refused as an invalid argument.
    QTest::newRow("Start with no time at all")
        << station << kPath << start
        << QStringList{"'" + kPassword + "'", "0", "0", "0", "false", "0"} << invalid << QString();
    // 24 hours is out of range, as the row name says.
    QTest::newRow("Start past 23:59:59")
        << station << kPath << start
        << QStringList{"'" + kPassword + "'", "24", "0", "0", "false", "0"} << invalid << QString();
    const QString password = "'" + kPassword + "'";
    const QString cont = QStringLiteral("org.lurn.Station1.Continue");
    const QString change = QStringLiteral("org.lurn.Station1.ChangeSettings");
    const QString failed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
    // 60 warning minutes is refused; 59 is the most the row name allows.
    QTest::newRow("Start with a warning past 59 minutes")
        << station << kPath << start << QStringList{password, "1", "0", "0", "false", "60"}
        << invalid << QString();
    QTest::newRow("Continue with a wrong password")
        << station << kPath << cont
        << QStringList{QStringLiteral("'mala'"), "1", "0", "0", "false", "0"} << refused
        << QString();
    // With the password right, Continue fails when no countdown is running, which init guarantees
    // here.
    QTest::newRow("Continue with no countdown running")
        << station << kPath << cont << QStringList{password, "1", "0", "0", "false", "0"} << failed
        << QString();
    // Gives names and both rates without asking for a password; the password is not in the reply.
    QTest::newRow("GetSettings, by anyone, without the password")
        << station << kPath << QStringLiteral("org.lurn.Station1.GetSettings") << QStringList()
        << QString() << QStringLiteral("(['firefox', 'gimp'], 600, 1200)");
    // ChangeSettings takes password, names, first rate, second rate and a new password.
    QTest::newRow("ChangeSettings with a wrong password")
        << station << kPath << change
        << QStringList{QStringLiteral("'mala'"), QStringLiteral("[]"), "1", "1", "''"} << refused
        << QString();
    // Both rates must be from 1 to 100000; this row and the next test each bound.
    QTest::newRow("ChangeSettings with a rate of 0")
        << station << kPath << change
        << QStringList{password, QStringLiteral("['a']"), "0", "1", "''"} << invalid << QString();
    QTest::newRow("ChangeSettings with a rate past 100000")
        << station << kPath << change
        << QStringList{password, QStringLiteral("['a']"), "1", "100001", "''"} << invalid
        << QString();
    // A password with a non-ASCII letter is refused as an invalid argument.
    QTest::newRow("ChangeSettings to a password the file cannot give back")
        << station << kPath << change
        << QStringList{password, QStringLiteral("['a']"), "1", "1", QStringLiteral("'clavé'")}
        << invalid << QString();
    QTest::newRow("AttachFace, by anyone")
        << station << kPath << QStringLiteral("org.lurn.Station1.AttachFace") << QStringList()
        << QString() << QStringLiteral("()");
    // CheckLogin and RedeemTicket are refused to nobody, while root calls CheckLogin in
    // loginsWaitForPaidTime.
    QTest::newRow("CheckLogin, which is root's alone")
        << station << kPath << QStringLiteral("org.lurn.Station1.CheckLogin")
        << QStringList{QStringLiteral("'customer'")} << denied << QString();
    QTest::newRow("RedeemTicket, which is root's alone")
        << station << kPath << QStringLiteral("org.lurn.Station1.RedeemTicket")
        << QStringList{QStringLiteral("'customer'"), QStringLiteral("'ABCDEF2345'")} << denied
        << QString();
    // The policy refuses the properties interface even though introspection is allowed.
    QTest::newRow("Properties.GetAll, which the policy leaves out")
        << station << kPath << QStringLiteral("org.freedesktop.DBus.Properties.GetAll")
        << QStringList{QStringLiteral("'org.lurn.Station1'")} << denied << QString();
    // Asks the bus itself for the service's name; the policy must refuse it while lurnd still owns
    // it.
    QTest::newRow("owning org.lurn.Station")
        << QStringLiteral("org.freedesktop.DBus") << QStringLiteral("/org/freedesktop/DBus")
        << QStringLiteral("org.freedesktop.DBus.RequestName")
        << QStringList{QStringLiteral("'org.lurn.Station'"), "0"} << denied << QString();
}

// Makes the row's call as nobody and checks the reply, then checks that the call changed nothing:
// no countdown, the same config bytes, and the service still running and owning its name.
void TestServiceBus::customerCalls()
{
    QFETCH(QString, destination);
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, output);

    // Read before the call so a settings change by any row would show as a byte difference.
    const QByteArray settingsBefore = configBytes();
    const CallResult result = asCustomer(QStringList{QStringLiteral("--dest"), destination,
                                                     QStringLiteral("--object-path"), path,
                                                     QStringLiteral("--method"), method} +
                                         args);
    // An empty error column means success is expected and output must appear in stdout; otherwise
    // the call must fail with that error name in stderr.
    if (error.isEmpty()) {
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.out.contains(output), qPrintable(result.out));
    } else {
        QVERIFY2(result.exitCode != 0, qPrintable(result.out));
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
    }
    // Nothing a customer can do alone starts time, and the service is still
    // the name's owner.
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
    QVERIFY(configBytes() == settingsBefore);
    QVERIFY(m_connection->interface()->isServiceRegistered(kService).value());
    QCOMPARE(m_service->state(), QProcess::Running);
}

// Runs one countdown through start, the refusal of a second start, unlock, a refused stop and a
// real stop.
void TestServiceBus::operatorStartsAndStops()
{
    const QString password = "'" + kPassword + "'";
    // 2 h 30 min 0 s with the flag true and a 5-minute warning.
    CallResult result =
        callAsCustomer(QStringLiteral("Start"), {password, "2", "30", "0", "true", "5"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    QVariantMap s = state();
    QCOMPARE(s.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("locked")).toBool(), true);
    // 2 × 3600 + 30 × 60 = 9000 seconds.
    QCOMPARE(s.value(QStringLiteral("planned_seconds")).toUInt(), 9000u);
    QCOMPARE(s.value(QStringLiteral("warn_minutes")).toUInt(), 5u);
    // The flag true chose the second rate, 1200; operatorChangesSettings shows false choosing the
    // first.
    QCOMPARE(s.value(QStringLiteral("rate_per_hour")).toInt(), 1200); // the second rate
    QCOMPARE(s.value(QStringLiteral("names")).toStringList(), kNames);
    QVERIFY(!s.value(QStringLiteral("session_id")).toString().isEmpty());
    const qint64 elapsed = s.value(QStringLiteral("elapsed_ms")).toLongLong();
    QVERIFY2(elapsed >= 0 && elapsed < 9'000'000, qPrintable(QString::number(elapsed)));
    // Remaining seconds are the planned milliseconds less elapsed, rounded up: with elapsed 1 ms,
    // (9000000 − 1 + 999) / 1000 = 9000.
    QCOMPARE(qint64(s.value(QStringLiteral("remaining_seconds")).toUInt()),
             (9'000'000 - elapsed + 999) / 1000);
    // The countdown file appears some time after Start returns, so its presence is polled.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(countdownFile()), kTimeoutMs);
    // The kept countdown is root's alone: a customer who could rewrite it
    // would choose the time a restart takes up.
    QCOMPARE(QFile::permissions(countdownFile()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    // One countdown at a time: a second start would drop the first one's time.
    result = callAsCustomer(QStringLiteral("Start"), {password, "1", "0", "0", "false", "0"});
    // Busy is checked through stderr only; the planned time must still be the first one's 9000.
    QVERIFY2(result.err.contains(QStringLiteral("org.lurn.Station1.Error.Busy")),
             qPrintable(result.err));
    QCOMPARE(state().value(QStringLiteral("planned_seconds")).toUInt(), 9000u);

    // Unlock answers true with the right password and drops the lock while the countdown keeps
    // running.
    result = callAsCustomer(QStringLiteral("Unlock"), {password});
    QVERIFY2(result.out.contains(QStringLiteral("(true,)")), qPrintable(result.out + result.err));
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), false);

    // A wrong password leaves the countdown running.
    result = callAsCustomer(QStringLiteral("Stop"), {QStringLiteral("'mala'")});
    QVERIFY2(result.err.contains(QStringLiteral("org.lurn.Station1.Error.Refused")),
             qPrintable(result.err));
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), true);

    result = callAsCustomer(QStringLiteral("Stop"), {password});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    s = state();
    QCOMPARE(s.value(QStringLiteral("running")).toBool(), false);
    QCOMPARE(s.value(QStringLiteral("locked")).toBool(), false);
    // Nothing is left to take up.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(countdownFile()), kTimeoutMs);
}

// Checks that Continue reuses the running countdown rather than starting a new one.
void TestServiceBus::operatorContinues()
{
    const QString password = "'" + kPassword + "'";
    // 0 h 30 min with no warning, then unlocked, so Continue has a lock to put back.
    CallResult result =
        callAsCustomer(QStringLiteral("Start"), {password, "0", "30", "0", "false", "0"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QString id = state().value(QStringLiteral("session_id")).toString();
    result = callAsCustomer(QStringLiteral("Unlock"), {password});
    QVERIFY2(result.out.contains(QStringLiteral("(true,)")), qPrintable(result.out + result.err));

    // 1 h 15 min = 3600 + 900 = 4500 seconds; the flag true again selects rate 1200.
    result = callAsCustomer(QStringLiteral("Continue"), {password, "1", "15", "0", "true", "5"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QVariantMap s = state();
    // The same countdown with the new numbers, and the lock up again.
    QCOMPARE(s.value(QStringLiteral("session_id")).toString(), id);
    QCOMPARE(s.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("locked")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("planned_seconds")).toUInt(), 4500u);
    QCOMPARE(s.value(QStringLiteral("warn_minutes")).toUInt(), 5u);
    QCOMPARE(s.value(QStringLiteral("rate_per_hour")).toInt(), 1200);
}

// Changes names and rates, checks they reach GetSettings and the next countdown, then changes the
// password and restores everything for the later cases.
void TestServiceBus::operatorChangesSettings()
{
    const QString password = "'" + kPassword + "'";
    CallResult result = callAsCustomer(
        QStringLiteral("ChangeSettings"),
        {password, QStringLiteral("['chrome', 'vlc', 'steam']"), "700", "1400", "''"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    result = callAsCustomer(QStringLiteral("GetSettings"), {});
    QVERIFY2(result.out.contains(QStringLiteral("(['chrome', 'vlc', 'steam'], 700, 1400)")),
             qPrintable(result.out + result.err));
    // Still private to root: it holds the password.
    QCOMPARE(QFile::permissions(configFile()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // The next start counts with the new rates.
    result = callAsCustomer(QStringLiteral("Start"), {password, "1", "0", "0", "false", "0"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(state().value(QStringLiteral("rate_per_hour")).toInt(), 700);
    QCOMPARE(
        state().value(QStringLiteral("names")).toStringList(),
        (QStringList{QStringLiteral("chrome"), QStringLiteral("vlc"), QStringLiteral("steam")}));

    // A new password: the old one opens nothing any more.
    result = callAsCustomer(QStringLiteral("ChangeSettings"),
                            {password, QStringLiteral("['firefox', 'gimp']"), "600", "1200",
                             QStringLiteral("'nueva'")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    result = callAsCustomer(QStringLiteral("Unlock"), {password});
    QVERIFY2(result.out.contains(QStringLiteral("(false,)")), qPrintable(result.out + result.err));
    result = callAsCustomer(QStringLiteral("Unlock"), {QStringLiteral("'nueva'")});
    QVERIFY2(result.out.contains(QStringLiteral("(true,)")), qPrintable(result.out + result.err));

    // As it was, for the other cases.
    result = callAsCustomer(QStringLiteral("ChangeSettings"),
                            {QStringLiteral("'nueva'"), QStringLiteral("['firefox', 'gimp']"),
                             "600", "1200", password});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QStringList errors;
    // Reads the file the way the service does, to confirm the restored password and names were
    // really written.
    platform::SettingsStore store(platform::SettingsStore::FilePath{configFile()});
    const StoredSettings kept = loadSettings(store, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(kept.password, kPassword);
    QCOMPARE(kept.names, kNames);
}

// Five wrong passwords bring a hold-back that refuses even the right password, which ends after
// the wait and clears the count.
void TestServiceBus::wrongPasswordsAreBounded()
{
    const QString password = "'" + kPassword + "'";
    for (int i = 0; i < 5; ++i) {
        const CallResult result =
            callAsCustomer(QStringLiteral("Stop"), {QStringLiteral("'mala'")});
        // Each of the five is refused with the ordinary wrong-password text, not the hold-back
        // text.
        QVERIFY2(result.err.contains(QStringLiteral("La clave no es correcta")),
                 qPrintable(result.err));
    }
    // Held back: even the right password is refused, at once, saying for how long.
    CallResult result =
        callAsCustomer(QStringLiteral("Start"), {password, "1", "0", "0", "false", "0"});
    // While held back the refusal text contains "espere", for Start and Unlock alike, and no
    // countdown starts.
    QVERIFY2(result.err.contains(QStringLiteral("espere")), qPrintable(result.err));
    result = callAsCustomer(QStringLiteral("Unlock"), {password});
    QVERIFY2(result.err.contains(QStringLiteral("espere")), qPrintable(result.err));
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);

    // After the wait the right password is taken, and the count starts again.
    QDeadlineTimer deadline(kTimeoutMs);
    do {
        result = callAsCustomer(QStringLiteral("Start"), {password, "1", "0", "0", "false", "0"});
        if (result.exitCode == 0)
            break;
        // Any failure other than the hold-back ends the case at once.
        QVERIFY2(result.err.contains(QStringLiteral("espere")), qPrintable(result.err));
        QTest::qWait(250);
    } while (!deadline.hasExpired());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), true);
    // One wrong password now gets the ordinary refusal again, showing the count was reset by the
    // success.
    result = callAsCustomer(QStringLiteral("Stop"), {QStringLiteral("'mala'")});
    QVERIFY2(result.err.contains(QStringLiteral("La clave no es correcta")),
             qPrintable(result.err));
}

// A connection that calls AttachFace marks the face present, and closing that connection clears
// the mark.
void TestServiceBus::facePresence()
{
    QCOMPARE(state().value(QStringLiteral("face_present")).toBool(), false);
    const QString name = QStringLiteral("lurn-test-face");
    {
        // A separate named connection, so the service sees a peer other than root's test
        // connection.
        QDBusConnection face = QDBusConnection::connectToBus(m_bus->address(), name);
        QVERIFY(face.isConnected());
        const QDBusMessage reply =
            face.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("AttachFace")),
                      QDBus::Block, kTimeoutMs);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(state().value(QStringLiteral("face_present")).toBool(), true);
    }
    // The face's connection ends as a killed face's would.
    QDBusConnection::disconnectFromBus(name);
    // The service notices the disconnect asynchronously, so the flag is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!state().value(QStringLiteral("face_present")).toBool(), kTimeoutMs);
}

// Kills the service with SIGKILL mid-countdown and checks that a new one resumes the same
// countdown from the kept file.
void TestServiceBus::countdownOutlivesKill()
{
    const CallResult result = callAsCustomer(QStringLiteral("Start"),
                                             {"'" + kPassword + "'", "3", "0", "0", "false", "0"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QString id = state().value(QStringLiteral("session_id")).toString();
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(countdownFile()), kTimeoutMs);
    // Some time must have run, or "kept" could not be told from "started anew".
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("elapsed_ms")).toLongLong() >= 1500,
                             kTimeoutMs);
    // Read again after the wait, so it is at least 1500.
    const qint64 elapsedBefore = state().value(QStringLiteral("elapsed_ms")).toLongLong();

    ::kill(pid_t(m_service->processId()), SIGKILL);
    QVERIFY(m_service->waitForFinished(kTimeoutMs));
    // The bus must release the name before a new lurnd can take it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_connection->interface()->isServiceRegistered(kService).value(),
                             kTimeoutMs);
    QVERIFY(startService());

    const QVariantMap s = state();
    QCOMPARE(s.value(QStringLiteral("session_id")).toString(), id);
    QCOMPARE(s.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("locked")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("planned_seconds")).toUInt(), 10800u);
    QCOMPARE(s.value(QStringLiteral("names")).toStringList(), kNames);
    const qint64 elapsedAfter = s.value(QStringLiteral("elapsed_ms")).toLongLong();
    // The time the service was down counts too: nothing is given back.
    QVERIFY2(elapsedAfter >= elapsedBefore,
             qPrintable(QStringLiteral("%1 ms after the restart, %2 ms before")
                            .arg(elapsedAfter)
                            .arg(elapsedBefore)));
    QVERIFY2(elapsedAfter < 10'800'000, qPrintable(QString::number(elapsedAfter)));
}

// With the service stopped and its name free, runs lurnd as nobody and expects the bus to refuse
// it the name.
void TestServiceBus::customerCannotStandInForService()
{
    // With the name free, a customer's own lurnd must still not get it: a
    // face would take its answers for the station's.
    stopService();
    QTRY_VERIFY_WITH_TIMEOUT(!m_connection->interface()->isServiceRegistered(kService).value(),
                             kTimeoutMs);
    QProcess impostor;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus->address());
    // State and config point at a missing directory so this run cannot touch the test's files.
    env.insert(QStringLiteral("STATE_DIRECTORY"), QStringLiteral("/nonexistent"));
    env.insert(QStringLiteral("CONFIGURATION_DIRECTORY"), QStringLiteral("/nonexistent"));
    impostor.setProcessEnvironment(env);
    impostor.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                    QStringLiteral("--clear-groups"), QStringLiteral(LURN_LURND)});
    // If it hangs, it is killed and reaped before its stderr is read.
    const bool finished = impostor.waitForFinished(kTimeoutMs);
    if (!finished) {
        ::kill(pid_t(impostor.processId()), SIGKILL);
        impostor.waitForFinished(kTimeoutMs);
    }
    const QString err = QString::fromUtf8(impostor.readAllStandardError());
    QVERIFY2(finished, "lurnd run as nobody did not end");
    // A non-zero exit and the bus's "not allowed to own" text show the policy, not some other
    // failure, stopped it.
    QVERIFY2(impostor.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("not allowed to own")), qPrintable(err));
    QVERIFY(!m_connection->interface()->isServiceRegistered(kService).value());
    // Restarted so the cases after this one have a service.
    QVERIFY(startService());
}

// Turns on the login gate in the config, then checks CheckLogin and the checker before and after a
// countdown starts, and finally restores the file.
void TestServiceBus::loginsWaitForPaidTime()
{
    // The display manager's checker, as root, asks; the gate is on.
    const QByteArray before = configBytes();
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::Append));
    // Appended without restarting the service; the checks below expect the new section to apply
    // anyway.
    file.write("\n[Servicio]\nPuertaDeEntrada=true\nEspera=300\nOperadores=operator\n");
    file.close();
    // Called over root's connection, which the policy lets through, unlike the customer's.
    const auto checkLogin = [this](const QString& user) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("CheckLogin"));
        call << user;
        return m_connection->call(call, QDBus::Block, kTimeoutMs);
    };

    QDBusMessage reply = checkLogin(QStringLiteral("customer"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // With no countdown the customer is refused with a message, while the user named in Operadores
    // is let in with an empty message.
    QCOMPARE(reply.arguments(),
             QVariantList({false, QStringLiteral("Puesto libre: pida tiempo en la caja")}));
    reply = checkLogin(QStringLiteral("operator"));
    QCOMPARE(reply.arguments(), QVariantList({true, QString()}));
    // The checker turns a refusal into exit 1 and prints the message with a newline on stdout.
    CallResult checker = runLoginCheck(QStringLiteral("customer"), QStringLiteral("auth"));
    QCOMPARE(checker.exitCode, 1);
    QCOMPARE(checker.out, QStringLiteral("Puesto libre: pida tiempo en la caja\n"));
    QCOMPARE(runLoginCheck(QStringLiteral("operator"), QStringLiteral("auth")).exitCode, 0);
    // Before the password check, what was typed is no ticket here (this
    // station sells none, and a password is no code): the password check
    // decides, and nothing is said.
    const QStringList ticket{QStringLiteral("ticket")};
    // With the ticket argument both typed texts give exit 1 and print nothing, and so does the
    // operator's try below.
    for (const QByteArray& typed : {QByteArrayLiteral("clave de cliente"),
                                    QByteArrayLiteral("ABCD-EF23-45")}) {
        checker = runLoginCheck(QStringLiteral("customer"), QStringLiteral("auth"), ticket, typed);
        QVERIFY2(checker.exitCode == 1 && checker.out.isEmpty(),
                 qPrintable(QString::fromUtf8(typed) + QLatin1String(": ") + checker.out));
    }
    checker = runLoginCheck(QStringLiteral("operator"), QStringLiteral("auth"), ticket,
                            QByteArrayLiteral("ABCD-EF23-45"));
    QCOMPARE(checker.exitCode, 1);
    QCOMPARE(checker.out, QString());

    QDBusMessage start =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Start"));
    // Typed D-Bus arguments: password, 0 h, 1 min, 0 s, first rate, no warning.
    start << kPassword << 0u << 1u << 0u << false << 0u;
    QCOMPARE(m_connection->call(start, QDBus::Block, kTimeoutMs).type(),
             QDBusMessage::ReplyMessage);
    // No customer has logged in (there is no logind here): the minute waits whole.
    const QVariantMap waiting = state();
    QCOMPARE(waiting.value(QStringLiteral("waiting_login")).toBool(), true);
    // The login deadline is more than 200 s ahead, so the wait has only just begun.
    QVERIFY(waiting.value(QStringLiteral("login_deadline")).toLongLong() >
            QDateTime::currentMSecsSinceEpoch() + 200'000);
    // The whole minute is still left: 1 × 60 = 60, so time is not yet being taken.
    QCOMPARE(waiting.value(QStringLiteral("remaining_seconds")).toUInt(), 60u);
    reply = checkLogin(QStringLiteral("customer"));
    QCOMPARE(reply.arguments(), QVariantList({true, QString()}));
    // Both PAM stages now let the customer in.
    for (const QString& stage : {QStringLiteral("auth"), QStringLiteral("account")}) {
        checker = runLoginCheck(QStringLiteral("customer"), stage);
        QVERIFY2(checker.exitCode == 0, qPrintable(stage + QLatin1Char(' ') + checker.out));
    }

    // Truncates and writes the saved bytes back so later cases see the original config; the
    // running countdown is left for init to stop.
    QFile restore(configFile());
    QVERIFY(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
    restore.write(before);
}

// Test entry point with a QCoreApplication; Qt runs the slots in the order they are declared, and
// all of them share the state set up in initTestCase.
QTEST_GUILESS_MAIN(TestServiceBus)
#include "TestServiceBus.moc"
