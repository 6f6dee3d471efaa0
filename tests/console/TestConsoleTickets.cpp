// The counter's tickets under Xvfb against a private PostgreSQL server
// (tests/with-postgres.sh, the shared-role mode): sold through the tickets'
// window of "Sala", redeemed by the test as a station would, listed as sold,
// used and lapsed.
#include "console/ConsoleWindow.h"
#include "console/TicketsDialog.h"
#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "records/PostgresRecordStore.h"
#include "report/ReportWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWaitMs = 15000;

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

class TestConsoleTickets final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (env("LURN_PG_URI").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        // The schema, as the first station to start would make it.
        PostgresRecordStore owner(env("LURN_PG_URI"));
        StoreProblem problem;
        QVERIFY2(owner.open(problem), qPrintable(problem.detail));
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("owner"));
        db.setHostName(env("LURN_PG_HOST"));
        db.setDatabaseName(QStringLiteral("cafe"));
        db.setUserName(QStringLiteral("lurn"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    }

    void noServerNoTickets()
    {
        ConsoleWindow window{QString()};
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("ticketsButton"))->isEnabled());
    }

    // One ticket sold from the window's own button, shown as two groups of
    // five; redeemed at a station, it lists as used there; another, past its
    // expiry, as lapsed; the totals count each.
    void sellShowAndList()
    {
        ConsoleWindow window(env("LURN_PG_URI"));
        window.show();
        QPushButton* open = window.findChild<QPushButton*>(QStringLiteral("ticketsButton"));
        QVERIFY(open->isEnabled());
        open->click();
        auto* dialog = window.findChild<TicketsDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->findChild<QSpinBox*>(QStringLiteral("ticketMinutes"))->setValue(20);
        dialog->findChild<QPushButton*>(QStringLiteral("sellTicketButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->shownCode().size(), 11, kWaitMs);
        const QString shown = dialog->shownCode();
        QCOMPARE(shown.at(5), u'-');
        QTRY_COMPARE_WITH_TIMEOUT(dialog->rows().size(), 1, kWaitMs);
        QCOMPARE(dialog->rows().front().seconds, 1200);
        QCOMPARE(dialog->rows().front().state, QStringLiteral("sold"));
        // Valid for the default day.
        QVERIFY(qAbs(dialog->rows().front().expiresAtMs - dialog->rows().front().createdAtMs -
                     24 * 3'600'000LL) < 1000);

        // As typed at a station, dash and all.
        QCOMPARE(value(QStringLiteral("SELECT lurn_redeem_ticket('PC07', '%1')").arg(shown)),
                 QStringLiteral("1200"));
        dialog->sellOne();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->shownCode() != shown, kWaitMs);
        QCOMPARE(value(QStringLiteral("UPDATE tickets SET expires_at = now() - interval '1 s'"
                                      " WHERE code_hash = lurn_ticket_hash('%1')")
                           .arg(dialog->shownCode())),
                 QString());
        dialog->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(
            dialog->findChild<QLabel*>(QStringLiteral("ticketTotals"))->text(),
            QStringLiteral("Hoy: 0 sin usar, 1 usados, 1 caducados"), kWaitMs);
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("ticketTable"));
        QStringList states;
        for (int row = 0; row < table->rowCount(); ++row)
            states << table->item(row, 2)->text() + QLatin1Char(' ') + table->item(row, 3)->text();
        states.sort();
        QCOMPARE(states, QStringList({QStringLiteral("Caducado "), QStringLiteral("Usado PC07")}));
    }

    // A server without the tickets (an older schema) is said in the window.
    void aServerWithoutTicketsIsSaid()
    {
        QVERIFY(value(QStringLiteral("ALTER FUNCTION lurn_sell_ticket(integer, interval) RENAME"
                                     " TO lurn_sell_ticket_away"))
                    .isEmpty());
        {
            TicketsDialog dialog(env("LURN_PG_URI"), 24);
            dialog.sellOne();
            QTRY_COMPARE_WITH_TIMEOUT(
                dialog.findChild<QLabel*>(QStringLiteral("ticketProblem"))->text().left(28),
                QStringLiteral("El servidor no tiene tickets"), kWaitMs);
            QVERIFY(dialog.shownCode().isEmpty());
        }
        QVERIFY(value(QStringLiteral("ALTER FUNCTION lurn_sell_ticket_away(integer, interval)"
                                     " RENAME TO lurn_sell_ticket"))
                    .isEmpty());
    }

    // The report's totals, read from the same server, count today's
    // tickets (those sold above: one used, one lapsed).
    void theReportCountsThem()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QFile conf(config.filePath(QStringLiteral("Lurn.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Registro]\nServidor=" + env("LURN_PG_URI").toUtf8() + "\n");
        conf.close();
        platform::SystemClock clock;
        platform::services().clock = &clock;
        const auto noClock = qScopeGuard([] { platform::services().clock = nullptr; });
        ReportWindow report(nullptr);
        const QDate today = QDate::currentDate();
        report.setFilter(today, today, QString());
        QTRY_VERIFY_WITH_TIMEOUT(
            report.findChild<QLabel*>(QStringLiteral("totalsLabel"))
                ->text()
                .endsWith(QStringLiteral("  Tickets: 2 vendidos, 1 usados, 1 caducados.")),
            kWaitMs);
    }

private:
    // The first value, or the error; empty for a statement without rows.
    static QString value(const QString& text)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("owner")));
        if (!q.exec(text))
            return q.lastError().text();
        return q.next() ? q.value(0).toString() : QString();
    }
};

QTEST_MAIN(TestConsoleTickets)
#include "TestConsoleTickets.moc"
