// lurnd's records and counter link, end to end: the real service on a bus
// that stands for the system bus, a private PostgreSQL server set up by the
// script, the station's role with a password that only the service's pgpass
// holds, and the counter's orders written as the console writes them.
#include "PrivateSystemBus.h"
#include "platform/SettingsStore.h"
#include "records/RecordsSettings.h"
#include "remote/RemoteTestSupport.h"
#include "settings/SettingsIO.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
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

const QString kService = QStringLiteral("org.lurn.Station");
const QString kPath = QStringLiteral("/org/lurn/Station");
const QString kInterface = QStringLiteral("org.lurn.Station1");
const QString kDatabase = QStringLiteral("servicelink");
// with-postgres.sh's role that logs in only with its password, made this
// database's station PC07 here.
const QString kRole = QStringLiteral("lurn_secret");
const QString kRolePassword = QStringLiteral("secreto");
constexpr int kTimeoutMs = 60'000;

// What the face would show: the service's Message signals.
class MessageCatcher final : public QObject
{
    Q_OBJECT
public:
    QStringList texts;
public slots:
    void take(const QString& text) { texts << text; }
};

} // namespace

class TestServiceLink final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void counterStartReachesRowAndRecord();
    void counterMessageGoesToTheFace();
    void stoppedServiceTakesTheSessionUp();
    void counterSeesTheWaitForTheCustomer();
    void counterOpenSessionNeverTimesUp();

private:
    // Starts lurnd and waits until it owns its name.
    bool startService();
    QVariantMap state();
    // An order as the console issues it; its id.
    QString issue(const QString& columns, const QString& values);

    QTemporaryDir m_root;
    std::unique_ptr<PrivateSystemBus> m_bus;
    std::unique_ptr<QProcess> m_service;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<Sql> m_admin;
};

void TestServiceLink::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("lurnd owns its name only as root: run as root");
    QVERIFY(m_root.isValid());
    QVERIFY(setUpCafeWithRoles(kDatabase));
    m_admin = std::make_unique<Sql>(QStringLiteral("postgres"), kDatabase);
    QCOMPARE(m_admin->value(QStringLiteral("SELECT lurn_add_station('%1', 'PC07')").arg(kRole)),
             QString());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("etc")));
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("state")));

    platform::SettingsStore store(
        platform::SettingsStore::FilePath{m_root.filePath(QStringLiteral("etc/lurnd.conf"))});
    StoredSettings settings;
    settings.names = {QStringLiteral("firefox")};
    settings.rate1 = QStringLiteral("600");
    settings.rate2 = QStringLiteral("1200");
    settings.password = QStringLiteral("secreta");
    saveSettings(store, settings);
    saveRecordsSettings(store, {QStringLiteral("PC07"), uri(kRole, kDatabase)});
    store.close();
    // The role's password is in the service's file only: the records and
    // the link reach the server through it or not at all.
    QFile pgpass(m_root.filePath(QStringLiteral("etc/pgpass")));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("*:*:%1:%2:%3\n").arg(kDatabase, kRole, kRolePassword).toUtf8());
    pgpass.close();
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    m_bus = std::make_unique<PrivateSystemBus>(QStringLiteral(LURN_BUS_POLICY));
    QVERIFY2(m_bus->started(), "dbus-daemon did not start");
    QVERIFY2(QTest::qWaitFor([this] { return m_bus->listening(); }, kTimeoutMs),
             "the private bus never listened");
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("lurn-link-test")));
    QVERIFY2(m_connection->isConnected(), qPrintable(m_connection->lastError().message()));

    QVERIFY(startService());
    // The link writes the station's row as soon as it is connected.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM stations WHERE station = 'PC07'")),
        QStringLiteral("idle"), kTimeoutMs);
}

bool TestServiceLink::startService()
{
    m_service = std::make_unique<QProcess>();
    // Whatever the caller's environment says, the service takes its own.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PGPASSFILE"), QStringLiteral("/nonexistent"));
    extra.insert(QStringLiteral("PGPASSWORD"), QString());
    return startLurnd(*m_service, QStringLiteral(LURN_LURND), m_bus->address(), m_root.path(),
                      *m_connection, extra, kTimeoutMs);
}

void TestServiceLink::cleanupTestCase()
{
    if (m_service && m_service->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_service->processId()), SIGTERM);
        m_service->waitForFinished(kTimeoutMs);
    }
    m_service.reset();
    if (m_connection)
        QDBusConnection::disconnectFromBus(QStringLiteral("lurn-link-test"));
    m_connection.reset();
    m_bus.reset();
}

QVariantMap TestServiceLink::state()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetState"));
    const QDBusReply<QVariantMap> reply = m_connection->call(call, QDBus::Block, kTimeoutMs);
    return reply.isValid() ? reply.value() : QVariantMap();
}

QString TestServiceLink::issue(const QString& columns, const QString& values)
{
    return m_admin->value(
        QStringLiteral("INSERT INTO commands (station, issued_by, expires_at, %1) VALUES ('PC07',"
                       " 'lurn_counter', now() + interval '10 minutes', %2) RETURNING id")
            .arg(columns, values));
}

void TestServiceLink::counterStartReachesRowAndRecord()
{
    const QString id =
        issue(QStringLiteral("kind, hours, minutes, seconds, second_rate, warn_minutes"),
              QStringLiteral("'start', 0, 30, 0, true, 0"));
    QVERIFY2(id.size() == 36, qPrintable(id));
    const QString answered =
        QStringLiteral(
            "SELECT state || coalesce(' ' || nullif(answer, ''), '') FROM commands WHERE id = '%1'")
            .arg(id);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(answered), QStringLiteral("done"), kTimeoutMs);

    // The service's own countdown runs it, priced at the second rate of lurnd.conf.
    const QVariantMap running = state();
    QCOMPARE(running.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(running.value(QStringLiteral("locked")).toBool(), true);
    QCOMPARE(running.value(QStringLiteral("planned_seconds")).toUInt(), 1800u);
    QCOMPARE(running.value(QStringLiteral("rate_per_hour")).toInt(), 1200);
    QCOMPARE(running.value(QStringLiteral("names")).toStringList(),
             QStringList{QStringLiteral("firefox")});
    const QString session = running.value(QStringLiteral("session_id")).toString();
    QVERIFY(!session.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state || ' ' || session_id || ' ' || rate_per_hour"
                                      " FROM stations WHERE station = 'PC07'")),
        QStringLiteral("running %1 1200").arg(session), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT station || ' ' || end_reason || ' ' ||"
                                      " planned_seconds FROM sessions WHERE id = '%1'")
                           .arg(session)),
        QStringLiteral("PC07 running 1800"), kTimeoutMs);

    // The counter's stop ends it, on the record as on the row.
    const QString stop = issue(QStringLiteral("kind"), QStringLiteral("'stop'"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(stop)),
        QStringLiteral("done"), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(
            QStringLiteral("SELECT end_reason FROM sessions WHERE id = '%1'").arg(session)),
        QStringLiteral("stopped"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM stations WHERE station = 'PC07'")),
        QStringLiteral("stopped"), kTimeoutMs);
}

void TestServiceLink::counterMessageGoesToTheFace()
{
    MessageCatcher catcher;
    // QtDBus takes a bus signal's receiver by its slot's signature only.
    QVERIFY(m_connection->connect(kService, kPath, kInterface, QStringLiteral("Message"), &catcher,
                                  SLOT(take(QString))));
    const QString id = issue(QStringLiteral("kind, message"),
                             QStringLiteral("'message', 'Su amigo le espera en la caja'"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(id)),
        QStringLiteral("done"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        catcher.texts, QStringList{QStringLiteral("Su amigo le espera en la caja")}, kTimeoutMs);
}

// systemctl stop (or a shutdown) in a session: lurnd leaves on SIGTERM as a
// clean exit, the session stays open on the server, and the next run takes
// the countdown up as it was.
void TestServiceLink::stoppedServiceTakesTheSessionUp()
{
    const QString id =
        issue(QStringLiteral("kind, hours, minutes, seconds, second_rate, warn_minutes"),
              QStringLiteral("'start', 0, 20, 0, false, 0"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(id)),
        QStringLiteral("done"), kTimeoutMs);
    const QString session = state().value(QStringLiteral("session_id")).toString();
    QVERIFY(!session.isEmpty());
    const QString recorded =
        QStringLiteral("SELECT end_reason FROM sessions WHERE id = '%1'").arg(session);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(recorded), QStringLiteral("running"), kTimeoutMs);

    ::kill(pid_t(m_service->processId()), SIGTERM);
    QVERIFY2(m_service->waitForFinished(kTimeoutMs), "lurnd did not end on SIGTERM");
    QCOMPARE(m_service->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service->exitCode(), 0);
    QCOMPARE(m_admin->value(recorded), QStringLiteral("running"));

    QVERIFY(startService());
    const QVariantMap again = state();
    QCOMPARE(again.value(QStringLiteral("session_id")).toString(), session);
    QCOMPARE(again.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(again.value(QStringLiteral("planned_seconds")).toUInt(), 1200u);

    const QString stop = issue(QStringLiteral("kind"), QStringLiteral("'stop'"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(stop)),
        QStringLiteral("done"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(recorded), QStringLiteral("stopped"), kTimeoutMs);
}

// Behind the login gate a start from the counter waits for the customer's
// login: the counter sees it wait, then (nobody logs in here: there is no
// logind on this bus) lapse, the seat free and nothing charged.
void TestServiceLink::counterSeesTheWaitForTheCustomer()
{
    QFile config(m_root.filePath(QStringLiteral("etc/lurnd.conf")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray before = config.readAll();
    config.close();
    QVERIFY(config.open(QIODevice::Append));
    config.write("\n[Servicio]\nPuertaDeEntrada=true\nEspera=3\nClientes=customer\n");
    config.close();

    const QString row = QStringLiteral("SELECT state || ' ' || coalesce(ends_at > now() + interval"
                                       " '50 seconds', false) FROM stations WHERE station = 'PC07'");
    const QString id =
        issue(QStringLiteral("kind, hours, minutes, seconds, second_rate, warn_minutes"),
              QStringLiteral("'start', 0, 1, 0, false, 0"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(id)),
        QStringLiteral("done"), kTimeoutMs);
    const QString session = state().value(QStringLiteral("session_id")).toString();
    QVERIFY(!session.isEmpty());
    // Waiting, the whole minute still to come.
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(row), QStringLiteral("waiting true"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM stations WHERE station = 'PC07'")),
        QStringLiteral("lapsed"), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT end_reason || ' ' || cost FROM sessions WHERE id ="
                                      " '%1'")
                           .arg(session)),
        QStringLiteral("stopped 0"), kTimeoutMs);

    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(before);
}

// An open session from the counter under the service: it counts up with
// nothing planned, is never ended as time up, is taken up as open by the next
// run, and ends with the counter's stop. The row carries the seat's rates.
void TestServiceLink::counterOpenSessionNeverTimesUp()
{
    const QString id =
        issue(QStringLiteral("kind, second_rate"), QStringLiteral("'start_open', false"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(id)),
        QStringLiteral("done"), kTimeoutMs);
    QVariantMap running = state();
    QCOMPARE(running.value(QStringLiteral("open_ended")).toBool(), true);
    QCOMPARE(running.value(QStringLiteral("planned_seconds")).toUInt(), 0u);
    QCOMPARE(running.value(QStringLiteral("rate_per_hour")).toInt(), 600);
    const QString session = running.value(QStringLiteral("session_id")).toString();
    QVERIFY(!session.isEmpty());
    // Past two ticks with nothing planned, a countdown would have ended.
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("elapsed_ms")).toLongLong() > 2500,
                             kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state || ' ' || open_ended || ' ' || rate1 || ' ' ||"
                                      " rate2 || ' ' || coalesce(planned_seconds::text, '-')"
                                      " FROM stations WHERE station = 'PC07'")),
        QStringLiteral("running true 600 1200 -"), kTimeoutMs);
    const QString recorded =
        QStringLiteral("SELECT end_reason || ' ' || open_ended || ' ' || planned_seconds FROM"
                       " sessions WHERE id = '%1'")
            .arg(session);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(recorded), QStringLiteral("running true 0"),
                              kTimeoutMs);

    ::kill(pid_t(m_service->processId()), SIGTERM);
    QVERIFY2(m_service->waitForFinished(kTimeoutMs), "lurnd did not end on SIGTERM");
    QVERIFY(startService());
    running = state();
    QCOMPARE(running.value(QStringLiteral("session_id")).toString(), session);
    QCOMPARE(running.value(QStringLiteral("open_ended")).toBool(), true);
    QCOMPARE(running.value(QStringLiteral("running")).toBool(), true);
    const qint64 before = running.value(QStringLiteral("elapsed_ms")).toLongLong();
    QVERIFY2(before > 2500, qPrintable(QString::number(before)));
    QTRY_VERIFY_WITH_TIMEOUT(
        state().value(QStringLiteral("elapsed_ms")).toLongLong() > before + 1500, kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), true);

    const QString stop = issue(QStringLiteral("kind"), QStringLiteral("'stop'"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_admin->value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(stop)),
        QStringLiteral("done"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(recorded), QStringLiteral("stopped true 0"),
                              kTimeoutMs);
    // Priced by the time it ran, at 600 an hour.
    const QString priced =
        QStringLiteral("SELECT cost || ' ' || round(extract(epoch FROM ended_at - started_at)"
                       " * 600 / 3600) FROM sessions WHERE id = '%1'")
            .arg(session);
    const QStringList costs = m_admin->value(priced).split(QLatin1Char(' '));
    QCOMPARE(costs.size(), 2);
    QVERIFY2(qAbs(costs[0].toLongLong() - costs[1].toLongLong()) <= 1,
             qPrintable(costs.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestServiceLink)
#include "TestServiceLink.moc"
