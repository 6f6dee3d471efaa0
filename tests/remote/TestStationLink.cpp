// The station's link on a real, private PostgreSQL server (with-postgres.sh):
// its row, the orders handed over once, answers, expiry, restarts of the
// station and of the server, and the rights of a server set up by the script.
#include "records/PostgresRecordStore.h"
#include "remote/CommandLedger.h"
#include "remote/StationLink.h"

#include "PrivateServer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "remote/RemoteTestSupport.h"

namespace {

// Quick retries, so that a server coming back is found in a test's time.
const LinkTiming kQuick{15000, 100, 500};

// The station name every link in this test uses; the SQL text below spells it out as 'PC01' and
// checks against that literal, so changing it means changing those strings too.
const char* const kStation = "PC01";

// Inserts one order through the given connection and returns the text of its RETURNING id. Only
// station is quoted here; columns and values are spliced in as they are, so each value must
// already be a SQL literal or expression.
QString issue(Sql& sql, const QString& station, const QString& columns, const QString& values)
{
    return sql.value(QStringLiteral("INSERT INTO commands (station, %1) VALUES ('%2', %3)"
                                    " RETURNING id")
                         .arg(columns, station, values));
}

// The default expiry is now() on the server plus sixty seconds, so it is measured on the server's
// clock, not this machine's. Passing a past expression gives an order that is already expired when
// it is inserted.
QString issueStop(Sql& sql, const QString& expires = QStringLiteral("now() + interval '60 s'"))
{
    return issue(sql, QLatin1String(kStation), QStringLiteral("kind, expires_at"),
                 QStringLiteral("'stop', %1").arg(expires));
}

// The ids the spy has seen, in order.
QStringList ids(const QSignalSpy& spy)
{
    // Takes the first argument of each captured commandArrived and reads it as a RemoteCommand, in
    // emission order. Comparing the whole list therefore also shows that nothing arrived twice or
    // out of turn.
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).value<RemoteCommand>().id;
    return out;
}

} // namespace

// Each slot runs against the private server. init clears both tables and the ledger before every
// slot, so each one starts with no stations row, no orders and no recorded answers.
class TestStationLink final : public QObject
{
    Q_OBJECT
private slots:
    // Skips the whole class unless the wrapper script exported the URI. Opening the records store
    // with that URI runs the migration, after which the owner role must read schema version 5.
    void initTestCase()
    {
        if (env("LURN_PG_URI").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        // The shared-role mode: Lurn's own migration makes the tables.
        PostgresRecordStore store(env("LURN_PG_URI"));
        StoreProblem problem;
        QVERIFY2(store.open(problem), qPrintable(problem.detail));
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        QCOMPARE(owner.value("SELECT version FROM schema_version"), QStringLiteral("5"));
    }

    // Runs before every slot and before every data row. Without it, an order or a recorded answer
    // left by one slot could be handed over or replayed in the next.
    void init()
    {
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        // A reply that starts with "error" is treated as a failed statement, so a delete that does
        // not happen stops the test instead of leaving rows behind.
        QVERIFY(!owner.value("DELETE FROM commands").startsWith(QLatin1String("error")));
        QVERIFY(!owner.value("DELETE FROM stations").startsWith(QLatin1String("error")));
        QFile::remove(ledger());
        QVERIFY(m_data.isValid());
    }

    void publishesItsRow()
    {
        StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
        StationStatus s;
        s.state = StationStatus::State::Running;
        s.sessionId = QStringLiteral("6f1c1d9e-2f7a-4d1e-9a53-0c8f3e5b7a10");
        s.startedAt = QDateTime::currentDateTimeUtc();
        // Planned and remaining time are both 3600 s, so ends_at should land about an hour after
        // the server's now(). The check below allows a minute for the write.
        s.plannedSeconds = 3600;
        s.remainingSeconds = 3600;
        s.ratePerHour = 60;
        s.cost = 0;
        link.publish(s);
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        // The row is written asynchronously, so this and every later check on it polls for up to
        // ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            owner.value("SELECT state || ' ' || planned_seconds || ' ' || rate_per_hour ||"
                        " ' ' || session_id FROM stations WHERE station = 'PC01'"),
            QStringLiteral("running 3600 60 6f1c1d9e-2f7a-4d1e-9a53-0c8f3e5b7a10"), 10000);
        // ends_at on the server's clock, an hour ahead give or take the writing.
        QCOMPARE(owner.value("SELECT abs(extract(epoch FROM ends_at - now()) - 3600) < 60"
                             " FROM stations"),
                 QStringLiteral("t"));
        // The link's state reaches this thread by a queued signal, maybe
        // after the row.
        QTRY_VERIFY_WITH_TIMEOUT(link.status().connected, 10000);
        QVERIFY(link.status().problem.isEmpty());

        // The state is stopped and there is no remaining time, so the row must get a NULL ends_at
        // rather than keep the earlier one.
        s.state = StationStatus::State::Stopped;
        s.remainingSeconds.reset();
        link.publish(s);
        QTRY_COMPARE_WITH_TIMEOUT(owner.value("SELECT state || ' ' || (ends_at IS NULL)"
                                              " FROM stations"),
                                  QStringLiteral("stopped true"), 10000);
    }

    void handsAnOrderOverOnceAndWritesTheAnswer_data()
    {
        // Two rows: an order carried out with no reason, and a refusal whose reason must be stored
        // verbatim in the answer column.
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("why");
        QTest::newRow("carried out") << true << QString();
        QTest::newRow("refused") << false << QStringLiteral("No hay cuenta atrás en marcha");
    }
    void handsAnOrderOverOnceAndWritesTheAnswer()
    {
        QFETCH(bool, done);
        QFETCH(QString, why);
        StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
        QSignalSpy arrived(&link, &StationLink::commandArrived);
        // Waiting here means the order below is issued to a link that is already connected.
        QTRY_VERIFY_WITH_TIMEOUT(link.status().connected, 10000);
        Sql counter(QStringLiteral("lurn"), QStringLiteral("cafe"));
        // A start order with every timer field set, so each field can be checked as it comes
        // through. add_minutes is left out and must arrive as nullopt.
        const QString first = issue(counter, QLatin1String(kStation),
                                    QStringLiteral("kind, hours, minutes, seconds, second_rate,"
                                                   " warn_minutes"),
                                    QStringLiteral("'start', 1, 30, 0, true, 5"));
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        const RemoteCommand c = arrived.at(0).at(0).value<RemoteCommand>();
        QCOMPARE(c.id, first);
        QCOMPARE(c.kind, QStringLiteral("start"));
        QCOMPARE(c.station, QLatin1String(kStation));
        QCOMPARE(c.hours, 1);
        QCOMPARE(c.minutes, 30);
        QCOMPARE(c.seconds, 0);
        QCOMPARE(c.secondRate, true);
        QCOMPARE(c.warnMinutes, 5);
        QCOMPARE(c.addMinutes, std::nullopt);
        // The test never passed issued_by. It must match the role of the connection that inserted
        // the order.
        QCOMPARE(c.issuedBy, QStringLiteral("lurn"));
        // The expiry was set to now() plus 60 s on the server; requiring more than 50 s ahead
        // leaves room for clock drift and test latency.
        QVERIFY(c.expiresAt > QDateTime::currentDateTimeUtc().addSecs(50));

        // A wake-up for another station and a second one for this: nothing new.
        counter.value("NOTIFY lurn_commands, 'PC01'");
        issue(counter, QStringLiteral("PC02"), QStringLiteral("kind"), QStringLiteral("'stop'"));
        // The answer is given only after those wake-ups, while the order is handed over but still
        // unanswered. The final id list shows it was not handed over a second time.
        link.answer(first, done, why);
        // coalesce turns a missing answer into an empty text, so a done order with no reason
        // compares as "done||true". answered_at must also be set.
        QTRY_COMPARE_WITH_TIMEOUT(
            counter.value(QStringLiteral("SELECT state || '|' || coalesce(answer, '') || '|' ||"
                                         " (answered_at IS NOT NULL) FROM commands"
                                         " WHERE id = '%1'")
                              .arg(first)),
            QStringLiteral("%1|%2|true").arg(done ? "done" : "refused", why), 10000);
        // The second order must be the second emission. This shows the link still listens after
        // answering and has not repeated the first order.
        const QString second = issueStop(counter);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 10000);
        QCOMPARE(ids(arrived), (QStringList{first, second}));
        // PC02's order is still pending: this link neither took nor answered another station's
        // order.
        QCOMPARE(counter.value("SELECT state FROM commands WHERE station = 'PC02'"),
                 QStringLiteral("pending"));
    }

    // Both orders exist before the link starts. The stale one must be answered as expired by the
    // link itself and never emitted.
    void answersExpiredOrdersWithoutHandingThemOver()
    {
        Sql counter(QStringLiteral("lurn"), QStringLiteral("cafe"));
        // Issued while the station was off: one past its time, one not.
        const QString stale = issueStop(counter, QStringLiteral("now() - interval '1 s'"));
        const QString fresh = issueStop(counter);
        StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
        QSignalSpy arrived(&link, &StationLink::commandArrived);
        QTRY_COMPARE_WITH_TIMEOUT(
            counter.value(QStringLiteral("SELECT state || '|' || answer FROM commands"
                                         " WHERE id = '%1'")
                              .arg(stale)),
            QStringLiteral("expired|Orden caducada"), 10000);
        // Only the fresh order is emitted; the expired one gets its answer without any
        // commandArrived.
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        QCOMPARE(ids(arrived), QStringList{fresh});
    }

    // The ledger file outlives the first link. The second link reads the same file, so it must
    // send the recorded answer instead of handing the order over again.
    void neverCarriesOutTwiceAcrossARestart()
    {
        Sql counter(QStringLiteral("lurn"), QStringLiteral("cafe"));
        const QString id = issueStop(counter);
        {
            StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
            QSignalSpy arrived(&link, &StationLink::commandArrived);
            QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        }
        // The window carried it out and the program died before the server
        // heard: only the ledger knows.
        QString why;
        // Writes to the ledger what the window would have recorded after refusing the order.
        // record reports a failure through why, which must stay empty.
        CommandLedger(ledger()).record(id, false, QStringLiteral("No hay cuenta atrás en marcha"),
                                       why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The server has heard nothing yet, because the first link was destroyed before any answer
        // was given.
        QCOMPARE(
            counter.value(QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(id)),
            QStringLiteral("pending"));

        StationLink again(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
        QSignalSpy arrived(&again, &StationLink::commandArrived);
        // The new link replays the ledger's answer, reason included, to the server.
        QTRY_COMPARE_WITH_TIMEOUT(
            counter.value(QStringLiteral("SELECT state || '|' || answer FROM commands"
                                         " WHERE id = '%1'")
                              .arg(id)),
            QStringLiteral("refused|No hay cuenta atrás en marcha"), 10000);
        // A fresh order after the replay must be the only emission; the recorded order is never
        // handed to the window again.
        const QString next = issueStop(counter);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        QCOMPARE(ids(arrived), QStringList{next});
    }

    void comesBackWhenTheServerDoes()
    {
        StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
        QSignalSpy arrived(&link, &StationLink::commandArrived);
        QTRY_VERIFY_WITH_TIMEOUT(link.status().connected, 10000);
        // The inner scope closes the counter's connection before the server is stopped. A new
        // connection is opened after the restart.
        QString delivered;
        {
            Sql counter(QStringLiteral("lurn"), QStringLiteral("cafe"));
            delivered = issueStop(counter);
        }
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);

        // The 20-second waits below leave time for the link's retries to notice both the loss of
        // the server and its return.
        QVERIFY(serverCtl(QStringLiteral("stop")));
        // The window answers while the server is away: kept for later.
        link.answer(delivered, true, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!link.status().connected, 20000);
        // Being disconnected must come with a problem text, so the status can say why.
        QVERIFY(!link.status().problem.isEmpty());
        QVERIFY(serverCtl(QStringLiteral("start")));

        QTRY_VERIFY_WITH_TIMEOUT(link.status().connected, 20000);
        Sql counter(QStringLiteral("lurn"), QStringLiteral("cafe"));
        QTRY_COMPARE_WITH_TIMEOUT(
            counter.value(
                QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(delivered)),
            QStringLiteral("done"), 10000);
        // LISTEN is back: a new order wakes the station.
        const QString after = issueStop(counter);
        // This emission comes from an order issued after the restart, so the link must be
        // listening again; delivered is not handed over a second time.
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 10000);
        QCOMPARE(ids(arrived), (QStringList{delivered, after}));
    }

    void saysWhyItCannotConnect_data()
    {
        // Each row pairs a bad URI with part of the problem text the link must report: a wrong
        // scheme, a database that does not exist, and a database that is reached but lacks the
        // server functions.
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not a postgresql address")
            << QStringLiteral("mysql://caja/cafe") << QStringLiteral("postgresql://");
        QTest::newRow("no such database") << uri(QStringLiteral("lurn"), QStringLiteral("no_such"))
                                          << QStringLiteral("Sin conexión");
        QTest::newRow("tables missing (the reader's database)")
            << uri(QStringLiteral("lurn_reader"), QStringLiteral("postgres"))
            << QStringLiteral("Falta en el servidor la función lurn_pending_commands");
    }
    void saysWhyItCannotConnect()
    {
        QFETCH(QString, uri);
        QFETCH(QString, problem);
        // The link never connects, so nothing waits for connected; the problem text is polled
        // until it contains the expected part.
        StationLink link(uri, QLatin1String(kStation), ledger(), kQuick);
        QTRY_VERIFY_WITH_TIMEOUT(link.status().problem.contains(problem), 10000);
    }

    // A server set up by the script: each role may do only its part.
    void rights_data()
    {
        // Each row is a role, one SQL statement and the exact text the session must return: a
        // value, "t" or "f", an empty text for a function that returns void, or "denied".
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("lurn_pc01"), counter = QStringLiteral("lurn_counter");
        // Converts plain C strings, so the SQL can be built by literal concatenation with
        // PC01_COMMAND and PC02_COMMAND.
        const auto row = [](const char* tag, const QString& role, const char* sql,
                            const char* expected) {
            QTest::newRow(tag) << role << QString::fromUtf8(sql) << QString::fromUtf8(expected);
        };
        // The expected counts rely on the data the set-up leaves: one pending order for PC01, two
        // commands and three sessions in all.
        row("A reads its commands only", a, "SELECT count(*) FROM lurn_pending_commands('PC01')",
            "1");
        row("A cannot read B's commands", a, "SELECT count(*) FROM lurn_pending_commands('PC02')",
            "denied");
        row("A reads no table", a, "SELECT count(*) FROM commands", "denied");
        // Answering through the function gives t for PC01's own order. For PC02's order under
        // PC01's name it gives f rather than an error, while calling the function as PC02 is
        // refused outright.
        row("A answers its command", a,
            "SELECT lurn_answer_command('PC01', '" PC01_COMMAND "', 'done', NULL)", "t");
        row("A cannot answer B's command", a,
            "SELECT lurn_answer_command('PC01', '" PC02_COMMAND "', 'done', NULL)", "f");
        row("A cannot answer as B", a,
            "SELECT lurn_answer_command('PC02', '" PC02_COMMAND "', 'done', NULL)", "denied");
        row("A cannot rewrite its command", a, "UPDATE commands SET kind = 'message'", "denied");
        row("A cannot issue commands", a,
            "INSERT INTO commands (station, kind) VALUES ('PC01', 'stop')", "denied");
        // An empty expected text is the result of a function that returns void: the write went
        // through.
        row("A writes its session", a,
            "SELECT lurn_write_session(gen_random_uuid(), 'PC01', now(), NULL, 60, 60, 1,"
            " 'running', now())",
            "");
        row("A cannot write a session for B", a,
            "SELECT lurn_write_session(gen_random_uuid(), 'PC02', now(), NULL, 60, 60, 1,"
            " 'running', now())",
            "denied");
        row("A cannot change B's takings", a, "UPDATE sessions SET cost = 0 WHERE station = 'PC02'",
            "denied");
        row("A cannot delete its session", a, "DELETE FROM sessions", "denied");
        row("A writes its stations row", a,
            "SELECT lurn_write_station('PC01', 'pc01', '1', 'idle', NULL, NULL, NULL, NULL, NULL,"
            " NULL)",
            "");
        row("A cannot write a stations row for B", a,
            "SELECT lurn_write_station('PC02', 'pc01', '1', 'idle', NULL, NULL, NULL, NULL, NULL,"
            " NULL)",
            "denied");
        row("A reads the schema's version", a, "SELECT lurn_schema_version()", "5");
        row("A cannot read the role table", a, "SELECT count(*) FROM station_roles", "denied");
        // The counter role reads tables directly but writes narrowly. It may insert orders under
        // its own name with the default state. It may not set a state or issued_by, forge
        // sessions, change takings or answer orders.
        row("counter reads every command", counter, "SELECT count(*) FROM commands", "2");
        row("counter reads every session", counter, "SELECT count(*) FROM sessions", "3");
        row("counter cannot write as a station", counter,
            "SELECT lurn_write_session(gen_random_uuid(), 'PC01', now(), NULL, 60, 60, 1,"
            " 'running', now())",
            "denied");
        row("counter issues a command", counter,
            "INSERT INTO commands (station, kind) VALUES ('PC02', 'stop')", "1");
        row("counter cannot issue an answered command", counter,
            "INSERT INTO commands (station, kind, state) VALUES ('PC02', 'stop', 'done')",
            "denied");
        row("counter cannot issue in another's name", counter,
            "INSERT INTO commands (station, kind, issued_by) VALUES ('PC02', 'stop', 'boss')",
            "denied");
        row("counter cannot forge a session", counter,
            "INSERT INTO sessions VALUES (gen_random_uuid(), 'PC01', now(), NULL, 60, 60, 1,"
            " 'running', now())",
            "denied");
        row("counter cannot change takings", counter, "UPDATE sessions SET cost = 0", "denied");
        row("counter cannot answer for a station", counter, "UPDATE commands SET state = 'done'",
            "denied");
    }
    void rights()
    {
        QFETCH(QString, role);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // Each case runs in a transaction rolled back: one set-up serves all.
        if (!m_setUp)
            setUpServer();
        // The flag lives on the test object across data rows, so only the first row sets the
        // server up. Every row then rolls back, which leaves the set-up's data as it was for the
        // rows that follow.
        m_setUp = true;
        Sql session(role, QStringLiteral("cafe_roles"));
        QVERIFY(session.ok());
        // Each case alone: nothing it changes stays.
        session.value("BEGIN");
        // Running inside BEGIN and ROLLBACK, a statement that the role is allowed to run still
        // changes nothing that later rows count.
        QCOMPARE(session.value(sql), expected);
        session.value("ROLLBACK");
    }

    void stationOnASetUpServer()
    {
        // The set-up leaves one pending order for PC01, which must be the first emission below.
        setUpServer();
        // The link uses PC01's own role. It works only through the functions the rights rows
        // allow, yet it must still publish, receive an order, answer it and receive a new one.
        StationLink link(uri(QStringLiteral("lurn_pc01"), QStringLiteral("cafe_roles")),
                         QLatin1String(kStation), ledger(), kQuick);
        QSignalSpy arrived(&link, &StationLink::commandArrived);
        StationStatus s;
        s.state = StationStatus::State::Idle;
        link.publish(s);
        Sql admin(QStringLiteral("postgres"), QStringLiteral("cafe_roles"));
        QTRY_COMPARE_WITH_TIMEOUT(admin.value("SELECT state FROM stations WHERE station = 'PC01'"),
                                  QStringLiteral("idle"), 10000);
        // The existing pending order and one the counter issues now.
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        const RemoteCommand seeded = arrived.at(0).at(0).value<RemoteCommand>();
        link.answer(seeded.id, true, QString());
        Sql counter(QStringLiteral("lurn_counter"), QStringLiteral("cafe_roles"));
        const QString id = issueStop(counter);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 10000);
        // last() because the seeded order was the first emission.
        QCOMPARE(ids(arrived).last(), id);
        QTRY_COMPARE_WITH_TIMEOUT(
            admin.value(
                QStringLiteral("SELECT state FROM commands WHERE id = '%1'").arg(seeded.id)),
            QStringLiteral("done"), 10000);
        QVERIFY(link.status().problem.isEmpty());

        // The records store sees version 2 and creates nothing.
        PostgresRecordStore store(uri(QStringLiteral("lurn_pc01"), QStringLiteral("cafe_roles")));
        StoreProblem problem;
        QVERIFY2(store.open(problem), qPrintable(problem.detail));
    }

    void aStationCannotPassForAnother()
    {
        setUpServer();
        // PC01's role with PC02 in its settings.
        StationLink link(uri(QStringLiteral("lurn_pc01"), QStringLiteral("cafe_roles")),
                         QStringLiteral("PC02"), ledger(), kQuick);
        QSignalSpy arrived(&link, &StationLink::commandArrived);
        // A default status is enough; what matters is that the write is refused because of the
        // station name.
        link.publish(StationStatus{});
        QTRY_VERIFY_WITH_TIMEOUT(link.status().problem.contains(QLatin1String("otro puesto")),
                                 10000);
        Sql admin(QStringLiteral("postgres"), QStringLiteral("cafe_roles"));
        // PC02's row still holds the state the set-up gave it, so the refused write changed
        // nothing.
        QCOMPARE(admin.value("SELECT state FROM stations WHERE station = 'PC02'"),
                 QStringLiteral("running"));
        QCOMPARE(arrived.count(), 0);
    }

    // The station service's face on the row; a server still at schema 3,
    // whose writer takes no face, gets the row without it.
    void facePresentOnTheRow()
    {
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        // coalesce turns a NULL face_present into 'none', so an unset facePresent can be told
        // apart from false.
        const QString row = QStringLiteral(
            "SELECT state || ' ' || coalesce(face_present::text, 'none') FROM stations");
        {
            StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
            StationStatus s;
            // A default status leaves facePresent unset, which gives NULL on the row. Setting it
            // to false then writes false.
            link.publish(s);
            QTRY_COMPARE_WITH_TIMEOUT(owner.value(row), QStringLiteral("idle none"), 10000);
            s.facePresent = false;
            link.publish(s);
            QTRY_COMPARE_WITH_TIMEOUT(owner.value(row), QStringLiteral("idle false"), 10000);
        }
        // Schema 3's writer, as far as its signature goes.
        QCOMPARE(owner.value(QStringLiteral(
                     "DROP FUNCTION lurn_write_station(text, text, text, text, uuid, timestamptz,"
                     " integer, double precision, integer, bigint, boolean, integer, integer,"
                     " boolean)")),
                 QString());
        // The replacement writer takes ten parameters and updates only the state. face_present
        // therefore stays at the false written earlier even though true is published, and the link
        // must still write the state and report no problem.
        QCOMPARE(owner.value(QStringLiteral(
                     "CREATE FUNCTION lurn_write_station(text, text, text, text, uuid,"
                     " timestamptz, integer, double precision, integer, bigint) RETURNS void"
                     " LANGUAGE sql AS $$UPDATE stations SET state = $4 WHERE station = $1$$")),
                 QString());
        {
            StationLink link(env("LURN_PG_URI"), QLatin1String(kStation), ledger(), kQuick);
            StationStatus s;
            s.state = StationStatus::State::Stopped;
            s.facePresent = true;
            link.publish(s);
            QTRY_COMPARE_WITH_TIMEOUT(owner.value(row), QStringLiteral("stopped false"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(link.status().connected, 10000);
            QVERIFY2(link.status().problem.isEmpty(), qPrintable(link.status().problem));
        }
        // Migrated again, as the set-up script or Lurn would.
        QVERIFY(!owner.value("UPDATE schema_version SET version = 3").startsWith("error"));
        // With the version set back to 3, opening the store migrates again. Afterwards exactly one
        // lurn_write_station must exist, so the ten-parameter writer is replaced rather than left
        // beside a new overload.
        PostgresRecordStore store(env("LURN_PG_URI"));
        StoreProblem problem;
        QVERIFY2(store.open(problem), qPrintable(problem.detail));
        QCOMPARE(owner.value(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname ="
                                            " 'lurn_write_station'")),
                 QStringLiteral("1"));
    }

private:
    // The ledger lives in the temporary directory, which is removed with the test object; init
    // deletes the file before each slot.
    QString ledger() const { return m_data.filePath(QStringLiteral("orders.ledger")); }

    // QVERIFY returns only from this helper when it fails. The test is marked failed, but the
    // calling slot goes on.
    void setUpServer() { QVERIFY(setUpCafeWithRoles(QStringLiteral("cafe_roles"))); }

    QTemporaryDir m_data;
    // Set once, on the first rights row, and kept for the rest of the run.
    bool m_setUp = false;
};

// Creates a QCoreApplication without a GUI. Its event loop is what the QTRY macros spin and what
// delivers the link's queued signals.
QTEST_GUILESS_MAIN(TestStationLink)
#include "TestStationLink.moc"
