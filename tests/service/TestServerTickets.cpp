// Tickets on a private PostgreSQL server set up by the script: the counter
// sells them with its own role, the service redeems them through ServerTickets
// with the station's role (a code counts once, never after its expiry, never
// made up), and a station's guesses are slowed to a few a minute.
#include "remote/RemoteTestSupport.h"
#include "service/ServerTickets.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

const QString kDatabase = QStringLiteral("servertickets");
constexpr int kTimeoutMs = 60'000;
// lurn_redeem_ticket's bound: wrong codes a station may try within a minute.
constexpr int kWrongPerMinute = 5;

QString stationUri(const QString& role)
{
    return uri(role, kDatabase);
}

struct Redeemed
{
    bool answered = false;
    std::optional<int> seconds;
    QString why;
};

// One code through the service's own redeemer, waited for in the event loop.
Redeemed redeem(ServerTickets& tickets, const QString& code)
{
    auto out = std::make_shared<Redeemed>();
    tickets.redeem(code, [out](std::optional<int> seconds, QString why) {
        out->answered = true;
        out->seconds = seconds;
        out->why = why;
    });
    (void)QTest::qWaitFor([&] { return out->answered; }, kTimeoutMs);
    return *out;
}

} // namespace

class TestServerTickets final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (env("LURN_PG_URI").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        QVERIFY(setUpCafeWithRoles(kDatabase));
        m_admin = std::make_unique<Sql>(QStringLiteral("postgres"), kDatabase);
        m_counter = std::make_unique<Sql>(QStringLiteral("lurn_counter"), kDatabase);
        QVERIFY(m_counter->ok());
    }
    void init()
    {
        // Each case starts with no wrong code on record.
        m_admin->value(QStringLiteral("DELETE FROM ticket_guesses"));
    }

    void codeAsSold_data()
    {
        QTest::addColumn<QString>("typing"); // %1: the code as sold
        QTest::addColumn<bool>("taken");
        QTest::newRow("as printed") << "%1" << true;
        QTest::newRow("small letters, a dash and spaces") << " lower-with-dash " << true;
        QTest::newRow("one character changed") << "changed" << false;
    }
    // A code sold for 20 minutes gives 1200 s, once, whichever way the
    // customer types it; the counter sees it used by PC01.
    void codeAsSold()
    {
        QFETCH(QString, typing);
        QFETCH(bool, taken);
        const QString code = sell(1200, QStringLiteral("1 day"));
        QCOMPARE(code.size(), 10);
        QString typed = code;
        if (typing == QLatin1String(" lower-with-dash "))
            typed = QStringLiteral(" %1-%2 ").arg(code.left(5).toLower(), code.mid(5));
        else if (typing == QLatin1String("changed"))
            typed = code.left(9) + (code.endsWith(u'A') ? u'B' : u'A');
        ServerTickets tickets(stationUri(QStringLiteral("lurn_pc01")), QStringLiteral("PC01"));
        const Redeemed first = redeem(tickets, typed);
        QVERIFY(first.answered);
        if (!taken) {
            QVERIFY(!first.seconds);
            QCOMPARE(first.why, QStringLiteral("El código no es válido, ya se usó o ha caducado."));
            QCOMPARE(stateOf(code), QStringLiteral("sold"));
            return;
        }
        QCOMPARE(first.seconds, std::optional<int>(1200));
        QCOMPARE(stateOf(code), QStringLiteral("used PC01"));
        // Never again, on this station or another.
        QVERIFY(!redeem(tickets, code).seconds);
        ServerTickets other(stationUri(QStringLiteral("lurn_pc02")), QStringLiteral("PC02"));
        const Redeemed again = redeem(other, code);
        QVERIFY(again.answered && !again.seconds);
        QCOMPARE(stateOf(code), QStringLiteral("used PC01"));
    }

    // Past its expiry a ticket is refused and the counter sees it lapsed.
    void lapsedCodeRefused()
    {
        const QString code = sell(600, QStringLiteral("1 hour"));
        QCOMPARE(m_admin->value(QStringLiteral("UPDATE tickets SET expires_at = now() - interval"
                                               " '1 second' WHERE code_hash ="
                                               " lurn_ticket_hash('%1')")
                                    .arg(code)),
                 QStringLiteral("1"));
        ServerTickets tickets(stationUri(QStringLiteral("lurn_pc01")), QStringLiteral("PC01"));
        QVERIFY(!redeem(tickets, code).seconds);
        // The next sale marks it as it is.
        sell(600, QStringLiteral("1 hour"));
        QCOMPARE(stateOf(code), QStringLiteral("lapsed"));
    }

    // What cannot be a code (the customer's own password, say) is refused
    // without asking the server, and costs the station none of its guesses.
    void notACodeNeverAsked()
    {
        ServerTickets tickets(stationUri(QStringLiteral("lurn_pc01")), QStringLiteral("PC01"));
        for (const QString& typed :
             {QString(), QStringLiteral("contraseña"), QStringLiteral("ABCDEFGHJ"),
              QStringLiteral("ABCDEFGHJK2"), QStringLiteral("ABCDEFGHJ0")}) {
            const Redeemed r = redeem(tickets, typed);
            QVERIFY2(r.answered && !r.seconds, qPrintable(typed));
        }
        QCOMPARE(m_admin->value(QStringLiteral("SELECT count(*) FROM ticket_guesses")),
                 QStringLiteral("0"));
    }

    // A thousand random codes from one station: none is taken, and only a few
    // a minute are looked up at all; a real code from that station waits for
    // the minute's end, while another station redeems its own at once.
    void randomGuessesRefusedAndSlowed()
    {
        const QString real = sell(900, QStringLiteral("1 day"));
        const QString other = sell(900, QStringLiteral("1 day"));
        Sql station(QStringLiteral("lurn_pc01"), kDatabase);
        QVERIFY(station.ok());
        const QString started = m_admin->value(QStringLiteral("SELECT clock_timestamp()"));
        const QString alphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
        int lookedUp = 0, slowed = 0;
        for (int i = 0; i < 1000; ++i) {
            QString guess;
            for (int c = 0; c < 10; ++c)
                guess += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
            const QString answer = station.value(
                QStringLiteral("SELECT coalesce(lurn_redeem_ticket('PC01', '%1')::text, 'wrong')")
                    .arg(guess));
            if (answer == QLatin1String("wrong"))
                ++lookedUp;
            else if (answer.contains(QLatin1String("too many wrong codes")))
                ++slowed;
            else
                QFAIL(qPrintable(QStringLiteral("%1 answered %2").arg(guess, answer)));
        }
        // However long the loop took on a loaded machine, each minute it
        // spanned let kWrongPerMinute through.
        const int minutes =
            m_admin
                ->value(QStringLiteral("SELECT ceil(extract(epoch FROM clock_timestamp() - '%1')"
                                       " / 60)")
                            .arg(started))
                .toInt();
        QVERIFY2(lookedUp <= kWrongPerMinute * (minutes + 1),
                 qPrintable(QStringLiteral("%1 looked up in %2 min").arg(lookedUp).arg(minutes)));
        QCOMPARE(lookedUp + slowed, 1000);

        ServerTickets tickets(stationUri(QStringLiteral("lurn_pc01")), QStringLiteral("PC01"));
        const Redeemed held = redeem(tickets, real);
        QVERIFY(held.answered && !held.seconds);
        QCOMPARE(held.why, QStringLiteral("Demasiados códigos incorrectos en este puesto: espere un"
                                          " minuto."));
        QCOMPARE(stateOf(real), QStringLiteral("sold"));
        ServerTickets elsewhere(stationUri(QStringLiteral("lurn_pc02")), QStringLiteral("PC02"));
        QCOMPARE(redeem(elsewhere, other).seconds, std::optional<int>(900));
        // The minute over (moved back on the server, not waited for).
        QCOMPARE(m_admin->value(QStringLiteral("UPDATE ticket_guesses SET minute_start ="
                                               " minute_start - interval '61 seconds'")),
                 QStringLiteral("2"));
        QCOMPARE(redeem(tickets, real).seconds, std::optional<int>(900));
    }

    // The server holds the ticket (a lock of the owner's): past the timeout
    // the customer is told to try again, the statement is cancelled, and the
    // ticket is still there to redeem.
    void stalledServerRefusesAndSpendsNothing()
    {
        const QString code = sell(300, QStringLiteral("1 day"));
        Sql holder(QStringLiteral("postgres"), kDatabase);
        holder.value(QStringLiteral("BEGIN"));
        QCOMPARE(holder.value(QStringLiteral("SELECT seconds FROM tickets WHERE code_hash ="
                                             " lurn_ticket_hash('%1') FOR UPDATE")
                                  .arg(code)),
                 QStringLiteral("300"));
        // With the role's own bounds on waits lifted: only the cancel ends it.
        ServerTickets tickets(stationUri(QStringLiteral("lurn_pc01")) +
                                  QStringLiteral("&options=-c%20lock_timeout%3D0%20-c%20"
                                                 "statement_timeout%3D0"),
                              QStringLiteral("PC01"), 1000);
        const Redeemed r = redeem(tickets, code);
        QVERIFY(r.answered && !r.seconds);
        QCOMPARE(r.why, QStringLiteral("No se pudo comprobar el código: inténtelo de nuevo"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_admin->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename ="
                                          " 'lurn_pc01' AND wait_event_type = 'Lock'")),
            QStringLiteral("0"), kTimeoutMs);
        holder.value(QStringLiteral("ROLLBACK"));
        QCOMPARE(stateOf(code), QStringLiteral("sold"));
        QCOMPARE(redeem(tickets, code).seconds, std::optional<int>(300));
    }

    // No server at the address: refused with the same words, at once.
    void noServer()
    {
        ServerTickets tickets(
            QStringLiteral("postgresql://lurn_pc01@/%1?host=/nonexistent").arg(kDatabase),
            QStringLiteral("PC01"));
        const Redeemed r = redeem(tickets, QStringLiteral("ABCDEFGHJK"));
        QVERIFY(r.answered && !r.seconds);
        QCOMPARE(r.why, QStringLiteral("No se pudo comprobar el código: inténtelo de nuevo"));
    }

private:
    QString sell(int seconds, const QString& validFor)
    {
        return m_counter->value(
            QStringLiteral("SELECT lurn_sell_ticket(%1, '%2')").arg(seconds).arg(validFor));
    }
    // As the counter sees the ticket of a code.
    QString stateOf(const QString& code)
    {
        return m_admin->value(QStringLiteral("SELECT concat_ws(' ', state, used_by_station) FROM"
                                             " tickets WHERE code_hash = lurn_ticket_hash('%1')")
                                  .arg(code));
    }

    std::unique_ptr<Sql> m_admin;
    std::unique_ptr<Sql> m_counter;
};

QTEST_GUILESS_MAIN(TestServerTickets)
#include "TestServerTickets.moc"
