// An open session end to end: a real lurn station under Xvfb and openbox, a
// private PostgreSQL server (tests/with-postgres.sh), and the counter's
// window driven in-process. Started from the counter, the session counts up
// on the station, is priced by its elapsed time in the station's row and its
// session record, comes back as open after the station is killed, and ends
// with a stop. The station is seen from outside only: its task-bar title
// through X11, its rows on the server.
//
// The slots run in order and share the station.
#include "LurnRun.h"
#include "X11Probe.h"
#include "console/ChargeDialog.h"
#include "console/CommandLog.h"
#include "console/ConsoleWindow.h"
#include "console/RoomModel.h"
#include "console/StartDialog.h"
#include "records/PostgresRecordStore.h"
#include "remote/RemoteTestSupport.h"
#include "rules/KeyScramble.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QString kStation = QStringLiteral("PC07");

// The seconds in an "h:m:s" title, or -1.
int secondsIn(const QString& title)
{
    static const QRegularExpression hms(QStringLiteral("^(\\d+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch m = hms.match(title);
    return m.hasMatch()
               ? m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()
               : -1;
}

} // namespace

class TestOpenSession final : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<LurnRun> station;
    std::unique_ptr<ConsoleWindow> console;
    std::unique_ptr<X11Probe> probe;

    QString config() const { return dir.path() + QStringLiteral("/config"); }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString runtime() const { return dir.path() + QStringLiteral("/runtime"); }

    void startStation()
    {
        station = std::make_unique<LurnRun>();
        station->start({{QStringLiteral("XDG_CONFIG_HOME"), config()},
                        {QStringLiteral("XDG_DATA_HOME"), data()},
                        {QStringLiteral("XDG_RUNTIME_DIR"), runtime()}});
    }

    // The text of the station's one task-bar entry.
    QString title()
    {
        for (xcb_window_t w : probe->clientsOfPid(station->pid()))
            if (!probe->states(w).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
                return probe->netWmName(w);
        return {};
    }

    QString query(const QString& sql)
    {
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        return owner.value(sql);
    }

    QString stationColumn(const char* expression)
    {
        return query(QStringLiteral("SELECT coalesce((%1)::text, '') FROM stations"
                                    " WHERE station = '%2'")
                         .arg(QLatin1String(expression), kStation));
    }

    QString cell(int column) const
    {
        const RoomModel& model = console->model();
        const int row = model.rowOf(kStation);
        return row < 0 ? QString() : model.index(row, column).data().toString();
    }

    QString logLine(int fromTop) const
    {
        auto* log = console->findChild<CommandLog*>(QStringLiteral("commandLog"));
        return log && log->count() > fromTop ? log->item(fromTop)->text() : QString();
    }

    void click(const char* button)
    {
        auto* b = console->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        b->click();
    }

    // The title shows at least this many seconds used, and more a moment later.
    void countsUpFrom(int atLeast)
    {
        int shown = -1;
        QTRY_VERIFY2_WITH_TIMEOUT((shown = secondsIn(title())) >= atLeast, qPrintable(title()),
                                  kWaitMs);
        // Never above what has run: well under the ten minutes this test lasts.
        QVERIFY2(shown < 600, qPrintable(title()));
        QTRY_VERIFY2_WITH_TIMEOUT(secondsIn(title()) > shown, qPrintable(title()), kWaitMs);
    }

private slots:
    void initTestCase()
    {
        if (env("LURN_PG_URI").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        PostgresRecordStore store(env("LURN_PG_URI"));
        StoreProblem problem;
        QVERIFY2(store.open(problem), qPrintable(problem.detail));

        QDir().mkpath(config());
        QDir().mkpath(data());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // 3600 an hour: one a second, so that the cost reads as the seconds used.
            QSettings s(config() + QStringLiteral("/Lurn.conf"), QSettings::IniFormat);
            s.setValue("Tarifes/Tarifa1", "3600");
            s.setValue("Tarifes/Tarifa2", "1000");
            s.setValue("Claus/Clau", QString::fromLatin1(ScrambleKey("abc").c_str()));
            s.setValue("Registro/Servidor", env("LURN_PG_URI"));
            s.setValue("Registro/Puesto", kStation);
        }
        probe = std::make_unique<X11Probe>();
        startStation();
        QVERIFY2(probe->waitForClientOfPid(station->pid(), QStringLiteral("Lurn"), kWaitMs, true),
                 qPrintable(station->errors()));

        console = std::make_unique<ConsoleWindow>(env("LURN_PG_URI"));
        console->show();
        QTRY_COMPARE_WITH_TIMEOUT(cell(RoomModel::State), QStringLiteral("Libre"), kWaitMs);
        console->selectStation(kStation);
        QCOMPARE(console->selectedStation(), kStation);
    }

    void cleanupTestCase()
    {
        console.reset();
        station.reset();
        probe.reset();
    }

    // The start dialog shows the rates the station reports, sells time by
    // amount in whole minutes, and refuses a warning lead the session cannot
    // hold.
    void startDialogKnowsTheRates()
    {
        QTRY_COMPARE_WITH_TIMEOUT(stationColumn("rate1"), QStringLiteral("3600"), kWaitMs);
        QCOMPARE(stationColumn("rate2"), QStringLiteral("1000"));
        QTRY_VERIFY_WITH_TIMEOUT(
            console->model().stationAt(console->model().rowOf(kStation))->rate1, kWaitMs);
        click("startButton");
        StartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = console->findChild<StartDialog*>()) != nullptr);
        const QString rate1 =
            dialog->findChild<QRadioButton*>(QStringLiteral("rate1Radio"))->text();
        const QString rate2 =
            dialog->findChild<QRadioButton*>(QStringLiteral("rate2Radio"))->text();
        QCOMPARE(rate1, QStringLiteral("Tarifa &1 (%1/h)").arg(QLocale().toString(3600)));
        QCOMPARE(rate2, QStringLiteral("Tarifa &2 (%1/h)").arg(QLocale().toString(1000)));

        const auto edit = [dialog](const char* name) {
            return dialog->findChild<QLineEdit*>(QLatin1String(name));
        };
        // 150 at 1000 an hour: 9 minutes.
        dialog->findChild<QRadioButton*>(QStringLiteral("rate2Radio"))->click();
        QTest::keyClicks(edit("amountEdit"), QStringLiteral("150"));
        QCOMPARE(edit("hoursEdit")->text(), QStringLiteral("0"));
        QCOMPARE(edit("minutesEdit")->text(), QStringLiteral("9"));
        QCOMPARE(edit("secondsEdit")->text(), QStringLiteral("0"));
        // At the other rate the same amount buys 2 min 30 s: 2 min are sold.
        dialog->findChild<QRadioButton*>(QStringLiteral("rate1Radio"))->click();
        QCOMPARE(edit("minutesEdit")->text(), QStringLiteral("2"));

        // A 5-minute warning on a 25-second session is refused in the dialog.
        edit("minutesEdit")->setText(QStringLiteral("0"));
        edit("secondsEdit")->setText(QStringLiteral("25"));
        edit("warnEdit")->setText(QStringLiteral("5"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("problemLabel"))->text().isEmpty());
        const int orders = query(QStringLiteral("SELECT count(*) FROM commands")).toInt();
        dialog->reject();
        QTRY_VERIFY(!console->findChild<StartDialog*>());
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM commands")).toInt(), orders);
    }

    // "Iniciar sin límite" from the counter: the station's task bar counts
    // the time used up, and its row and record price the time run.
    void openSessionCountsUp()
    {
        click("startOpenButton");
        OpenStartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = console->findChild<OpenStartDialog*>()) != nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTRY_VERIFY(!console->findChild<OpenStartDialog*>());
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("→ hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
        QVERIFY2(probe->waitForClientOfPid(station->pid(), QStringLiteral("Clave"), kWaitMs, true),
                 qPrintable(station->errors()));
        countsUpFrom(0);

        QTRY_COMPARE_WITH_TIMEOUT(stationColumn("open_ended"), QStringLiteral("true"), kWaitMs);
        QCOMPARE(stationColumn("planned_seconds"), QString());
        QCOMPARE(stationColumn("ends_at"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(cell(RoomModel::State), QStringLiteral("En uso"), kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(cell(RoomModel::TimeLeft).startsWith(QStringLiteral("↑ ")),
                                  qPrintable(cell(RoomModel::TimeLeft)), kWaitMs);

        // Priced by the time run: at one a second, the cost the row shows is
        // the seconds from its start (less the time the row took to come).
        QTRY_VERIFY_WITH_TIMEOUT(stationColumn("cost").toLongLong() >= 3, kWaitMs);
        const qint64 cost = stationColumn("cost").toLongLong();
        const qint64 run =
            stationColumn("ceil(extract(epoch FROM updated_at - started_at))").toLongLong();
        QVERIFY2(cost <= run + 2, qPrintable(QStringLiteral("%1 > %2").arg(cost).arg(run)));
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT open_ended::text || ' ' || planned_seconds FROM sessions"
                                 " WHERE station = '%1' AND end_reason = 'running'")
                      .arg(kStation)),
            QStringLiteral("true 0"), kWaitMs);
    }

    // Killed mid-session, the station takes the session up again as open:
    // it counts on up from where it was.
    void killedStationTakesItUpAsOpen()
    {
        const int before = secondsIn(title());
        QVERIFY2(before >= 0, qPrintable(title()));
        ::kill(pid_t(station->pid()), SIGKILL);
        QVERIFY(station->endsWithin(10000));
        startStation();
        QVERIFY2(probe->waitForClientOfPid(station->pid(), QStringLiteral("Clave"), kWaitMs, true),
                 qPrintable(station->errors()));
        QTRY_VERIFY2_WITH_TIMEOUT(station->errors().contains(QStringLiteral("taking up")),
                                  qPrintable(station->errors()), kWaitMs);
        countsUpFrom(before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(stationColumn("open_ended"), QStringLiteral("true"), kWaitMs);
        QCOMPARE(
            query(
                QStringLiteral("SELECT count(*) FROM sessions WHERE station = '%1'").arg(kStation)),
            QStringLiteral("1"));
    }

    // "Parar y cobrar" from the counter ends it, priced by its elapsed time,
    // and opens the charge of that cost once the station has stopped.
    void stopEndsIt()
    {
        click("stopButton");
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = console->findChild<QMessageBox*>(QStringLiteral("stopQuestion"))));
        auto* stopAndCharge = question->findChild<QPushButton*>(QStringLiteral("stopAndChargeButton"));
        QVERIFY(stopAndCharge);
        stopAndCharge->click();
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("→ hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(cell(RoomModel::State), QStringLiteral("Parado"), kWaitMs);
        QCOMPARE(cell(RoomModel::TimeLeft), QString());
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT end_reason FROM sessions WHERE station = '%1'")
                      .arg(kStation)),
            QStringLiteral("stopped"), kWaitMs);
        const QString priced = query(
            QStringLiteral("SELECT cost || ' ' || round(extract(epoch FROM ended_at - started_at))"
                           " || ' ' || open_ended::text FROM sessions WHERE station = '%1'")
                .arg(kStation));
        const QStringList parts = priced.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[2], QStringLiteral("true"));
        // At one a second, up to the last tick before the stop.
        const qint64 cost = parts[0].toLongLong();
        const qint64 seconds = parts[1].toLongLong();
        QVERIFY2(cost >= 3 && cost <= seconds + 1 && cost >= seconds - 2, qPrintable(priced));
        // The charge's dialog, for the cost the counter sees, and its payment.
        ChargeDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = console->findChild<ChargeDialog*>()) != nullptr, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(console->model().stationAt(console->model().rowOf(kStation))->cost,
                                  std::optional<std::int64_t>(cost), kWaitMs);
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT amount || ' ' || (session_id = (SELECT id FROM sessions"
                                 " WHERE station = '%1')) FROM payments WHERE station = '%1'")
                      .arg(kStation)),
            QStringLiteral("%1 true").arg(cost), kWaitMs);
        const QString stoppedAt = title();
        QTest::qWait(2500);
        QCOMPARE(title(), stoppedAt);
    }
};

QTEST_MAIN(TestOpenSession)
#include "TestOpenSession.moc"
