// The plain parts of the records: times as stored, server addresses, the CSV
// file and the takings per day. Runs with TZ=Europe/Madrid.
#include "records/RecordsSettings.h"
#include "records/ServerAddress.h"
#include "records/SessionRecord.h"
#include "report/ReportData.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// 2025-12-10 10:00:00 UTC, 11:00 in Madrid.
constexpr std::int64_t kTen = 1'765'360'800'000LL;

SessionRecord record(const QString& station, std::int64_t start, std::optional<std::int64_t> end,
                     std::int64_t cost, EndReason reason)
{
    SessionRecord r;
    r.id = QStringLiteral("id");
    r.station = station;
    r.startedAtMs = start;
    r.endedAtMs = end;
    r.plannedSeconds = 3600;
    r.ratePerHour = 500;
    r.cost = cost;
    r.endReason = reason;
    r.lastSeenAtMs = end.value_or(start + 90'000);
    return r;
}

} // namespace

class TestRecordRules final : public QObject
{
    Q_OBJECT

private slots:
    void storedTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<std::int64_t>>("ms");
        using Ms = std::optional<std::int64_t>;
        QTest::newRow("as written") << "2025-12-10T10:00:00.000Z" << Ms(kTen);
        QTest::newRow("milliseconds") << "2025-12-10T10:00:01.234Z" << Ms(kTen + 1234);
        QTest::newRow("epoch") << "1970-01-01T00:00:00.000Z" << Ms(0);
        QTest::newRow("leap day") << "2024-02-29T23:59:59.999Z" << Ms(1'709'251'199'999LL);
        QTest::newRow("by hand, space and offset") << "2025-12-10 11:00:00+01:00" << Ms(kTen);
        QTest::newRow("by hand, no zone") << "2025-12-10T10:00:00" << Ms();
        QTest::newRow("month 13") << "2025-13-10T10:00:00.000Z" << Ms();
        QTest::newRow("not a time") << "yesterday" << Ms();
    }

    void storedTimes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<std::int64_t>, ms);
        QCOMPARE(parseIsoUtc(text), ms);
        if (ms && text.endsWith(u'Z'))
            QCOMPARE(isoUtcText(*ms), text);
    }

    void endReasons()
    {
        for (EndReason r : {EndReason::Running, EndReason::TimeUp, EndReason::Stopped,
                            EndReason::Closed, EndReason::Interrupted})
            QCOMPARE(endReasonFromKey(endReasonKey(r)), std::optional<EndReason>(r));
        QCOMPARE(endReasonKey(EndReason::TimeUp), QStringLiteral("time_up"));
        QCOMPARE(endReasonFromKey(u"paused"), std::nullopt);
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("options");
        QTest::newRow("the usual") << "postgresql://lurn@caja.local/cafe"
                                   << "caja.local"
                                   << ""
                                   << "cafe"
                                   << "lurn"
                                   << "";
        QTest::newRow("postgres scheme, port") << "postgres://lurn@10.0.0.2:5433/cafe"
                                               << "10.0.0.2"
                                               << "5433"
                                               << "cafe"
                                               << "lurn"
                                               << "";
        QTest::newRow("socket directory in the host") << "postgresql://lurn@%2Ftmp%2Fpg/cafe"
                                                      << "/tmp/pg"
                                                      << ""
                                                      << "cafe"
                                                      << "lurn"
                                                      << "";
        QTest::newRow("socket directory as a keyword")
            << "postgresql://lurn@/cafe?host=/tmp/pg&sslmode=disable"
            << "/tmp/pg"
            << ""
            << "cafe"
            << "lurn"
            << "sslmode=disable";
        QTest::newRow("IPv6 and two hosts") << "postgresql://[::1]:5432,caja:5433/cafe"
                                            << "::1,caja"
                                            << "5432,5433"
                                            << "cafe"
                                            << ""
                                            << "";
        QTest::newRow("nothing but the scheme") << "postgresql://"
                                                << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "";
    }

    void serverAddresses()
    {
        QFETCH(QString, uri);
        QString why;
        const auto address = parseServerAddress(uri, why);
        QVERIFY2(address, qPrintable(why));
        QTEST(address->host, "host");
        QTEST(address->port, "port");
        QTEST(address->database, "database");
        QTEST(address->user, "user");
        QStringList options;
        for (const auto& [key, value] : address->options)
            options << key + '=' + value;
        QTEST(options.join('&'), "options");
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("says");
        QTest::newRow("no scheme") << "caja.local/cafe"
                                   << "postgresql://";
        QTest::newRow("another scheme") << "mysql://caja/cafe"
                                        << "postgresql://";
        QTest::newRow("password in the user part") << "postgresql://lurn:secreto@caja/cafe"
                                                   << "pgpass";
        QTest::newRow("password as a keyword") << "postgresql://lurn@caja/cafe?password=secreto"
                                               << "pgpass";
        QTest::newRow("key password as a keyword")
            << "postgresql://lurn@caja/cafe?sslmode=verify-full&sslpassword=secreto"
            << "pgpass";
        QTest::newRow("broken percent code") << "postgresql://lurn@caja/ca%4"
                                             << "%";
        QTest::newRow("port not a number") << "postgresql://caja:cinco/cafe"
                                           << "número";
        QTest::newRow("keyword without value") << "postgresql://caja/cafe?sslmode"
                                               << "valor";
        QTest::newRow("semicolon in a value") << "postgresql://caja/cafe?options=a;b"
                                              << "«;»";
    }

    void refusedAddresses()
    {
        QFETCH(QString, uri);
        QFETCH(QString, says);
        QString why;
        QVERIFY(!parseServerAddress(uri, why));
        QVERIFY2(why.contains(says), qPrintable(why));
    }

    // Every wait is bounded, unless the address bounds it itself.
    void connectOptionsBoundWaits()
    {
        QString why;
        auto address = parseServerAddress("postgresql://caja:5433/cafe?connect_timeout=2", why);
        QVERIFY(address);
        const QStringList options = connectOptions(*address).split(';');
        QVERIFY(options.contains("port='5433'"));
        QVERIFY(options.contains("connect_timeout='2'"));
        QVERIFY(!options.contains("connect_timeout=5"));
        QVERIFY(options.contains("tcp_user_timeout=10000"));
        QVERIFY(options.contains("keepalives=1"));
        // And every wait on the server: a statement, a lock, an open transaction.
        const QString bounds = QStringLiteral("options='-c statement_timeout=10s -c lock_timeout=3s"
                                              " -c idle_in_transaction_session_timeout=15s'");
        QVERIFY2(options.contains(bounds), qPrintable(options.join(u' ')));

        // The café's own options come after them, so that theirs win.
        address = parseServerAddress("postgresql://caja/cafe?options=-c%20lock_timeout%3D9s", why);
        QVERIFY(address);
        QVERIFY2(connectOptions(*address).contains(
                     "idle_in_transaction_session_timeout=15s -c lock_timeout=9s'"),
                 qPrintable(connectOptions(*address)));
    }

    // The exact file: BOM, header, local times, whole numbers, quoting.
    void csvFile()
    {
        const std::vector<SessionRecord> rows = {
            record("Puesto 1", kTen, kTen + 30 * 60'000 + 29'000, 250, EndReason::TimeUp),
            record("Caja, \"la buena\"", kTen + 3'600'000, kTen + 3'600'000 + 90'000, 13,
                   EndReason::Stopped),
            record("Puesto 1", kTen + 7'200'000, std::nullopt, 4, EndReason::Running),
        };
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Puesto,Inicio,Fin,Minutos,Tarifa por hora,Importe,Final\r\n"
            "Puesto 1,2025-12-10 11:00:00,2025-12-10 11:30:29,30,500,250,Tiempo agotado\r\n"
            "\"Caja, \"\"la buena\"\"\",2025-12-10 12:00:00,2025-12-10 12:01:30,2,500,13,"
            "Parada\r\n"
            "Puesto 1,2025-12-10 13:00:00,,2,500,4,En curso\r\n";
        QCOMPARE(csvText(rows), expected);
    }

    void stationNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "Puesto 3" << true;
        QTest::newRow("accents") << "Ordenador del fondo, ñ" << true;
        QTest::newRow("64 characters") << QString(64, QChar(u'é')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("a line break") << "Puesto\n3" << false;
        QTest::newRow("an escape") << "Puesto \x1b[2J" << false;
    }

    void stationNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        QCOMPARE(stationNameProblem(name).isEmpty(), usable);
    }

    // A station's name that a spreadsheet would run as a formula is written as
    // text; one that only looks like it somewhere inside is left alone.
    void csvNeutralisesFormulas_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("equals, quoted for its quotes")
            << "=HYPERLINK(\"http://x\")" << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
        QTest::newRow("equals, quoted for its comma")
            << "=SUM(1,2)" << QByteArray("\"'=SUM(1,2)\"");
        QTest::newRow("plus") << "+34 600" << QByteArray("'+34 600");
        QTest::newRow("minus") << "-1+1" << QByteArray("'-1+1");
        QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << "\tPuesto" << QByteArray("'\tPuesto");
        QTest::newRow("carriage return") << "\rPuesto" << QByteArray("\"'\rPuesto\"");
        QTest::newRow("inside only") << "Puesto=3" << QByteArray("Puesto=3");
        QTest::newRow("plain") << "Puesto 3" << QByteArray("Puesto 3");
    }

    void csvNeutralisesFormulas()
    {
        QFETCH(QString, station);
        QFETCH(QByteArray, field);
        const QByteArray text =
            csvText({record(station, kTen, kTen + 60'000, 8, EndReason::Stopped)});
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY2(lines.size() >= 2, text.constData());
        QVERIFY2(lines[1].startsWith(field + ",2025-12-10 11:00:00,"), lines[1].constData());
    }

    // A day is a local day: half past midnight in Madrid is the next day's,
    // though it is the evening before in UTC; summer time counts too.
    void takingsPerLocalDay()
    {
        ReportRequest request{QDate(2025, 12, 9), QDate(2025, 12, 11), QString()};
        const std::int64_t nineLate = kTen - 36'000'000 - 30 * 60'000; // the 9th, 23:30 UTC
        auto rows = std::make_shared<const std::vector<SessionRecord>>(std::vector<SessionRecord>{
            record("A", kTen - 86'400'000, kTen - 86'400'000 + 600'000, 100, EndReason::TimeUp),
            record("B", nineLate, nineLate + 600'000, 40, EndReason::Stopped),
            record("A", kTen, kTen + 600'000, 7, EndReason::TimeUp),
        });
        const ReportContent c = summarise(request, rows);
        QCOMPARE(c.sessions, 3);
        QCOMPARE(c.cost, 147);
        QCOMPARE(c.minutes, 30);
        QCOMPARE(c.stations, QStringList({"A", "B"}));
        QCOMPARE(c.stationCost, std::vector<std::int64_t>({107, 40}));
        QCOMPARE(c.stationSessions, std::vector<int>({2, 1}));
        QCOMPARE(c.stationMinutes, std::vector<std::int64_t>({20, 10}));
        QCOMPARE(c.days, 3);
        QCOMPARE(c.byDay[0], std::vector<std::int64_t>({100, 7, 0}));
        QCOMPARE(c.byDay[1], std::vector<std::int64_t>({0, 40, 0}));

        const ReportFilter f = ReportRequest{QDate(2025, 7, 1), QDate(2025, 7, 1), {}}.filter();
        QCOMPARE(isoUtcText(f.fromMs), QStringLiteral("2025-06-30T22:00:00.000Z"));
        QCOMPARE(isoUtcText(f.toMs), QStringLiteral("2025-07-01T22:00:00.000Z"));
    }
};

QTEST_GUILESS_MAIN(TestRecordRules)
#include "TestRecordRules.moc"
