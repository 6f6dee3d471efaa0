// Charging and freeing from the counter, end to end: a real lurn station (the
// executable, with its own settings, data and runtime directories) under Xvfb
// and openbox, a private PostgreSQL server (tests/with-postgres.sh) in the
// shared-role mode, and the counter's "Sala" window driven in-process as the
// clerk's clicks drive it. Nobody touches the station: it is seen from
// outside only, its windows through X11 and its rows on the server.
//
// The slots run in order and share the station, as one afternoon would. A
// session of a few seconds is the only way to see a real station's time run
// out; the waits are bounded polls.
#include "LurnRun.h"
#include "X11Probe.h"
#include "console/ChargeDialog.h"
#include "console/CommandLog.h"
#include "console/ConsoleWindow.h"
#include "console/RoomModel.h"
#include "console/StartDialog.h"
#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "records/PostgresRecordStore.h"
#include "remote/RemoteTestSupport.h"
#include "report/ReportWindow.h"
#include "rules/KeyScramble.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QString kStation = QStringLiteral("PC01");

// The café PC: its own desktop session's directories, the operator's saved
// settings (password "abc", 3600 an hour: one a second), the server and the
// station's name, and the running program.
class Station final
{
public:
    Station()
    {
        for (const QString& dir : {config(), data(), runtime()})
            QDir().mkpath(dir);
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings s(config() + QStringLiteral("/Lurn.conf"), QSettings::IniFormat);
        s.setValue("Tarifes/Tarifa1", "3600");
        s.setValue("Tarifes/Tarifa2", "1800");
        s.setValue("Claus/Clau", QString::fromLatin1(ScrambleKey("abc").c_str()));
        s.setValue("Registro/Servidor", env("LURN_PG_URI"));
        s.setValue("Registro/Puesto", kStation);
    }

    void start()
    {
        m_run.start({{QStringLiteral("XDG_CONFIG_HOME"), config()},
                     {QStringLiteral("XDG_DATA_HOME"), data()},
                     {QStringLiteral("XDG_RUNTIME_DIR"), runtime()}});
    }

    LurnRun& run() { return m_run; }

    // Its viewable managed window with this name, once there; 0 after ms.
    xcb_window_t window(X11Probe& probe, const QString& title, int ms = kWaitMs)
    {
        return probe.waitForClientOfPid(m_run.pid(), title, ms, true);
    }

private:
    QString config() const { return m_dir.path() + QStringLiteral("/config"); }
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/runtime"); }

    QTemporaryDir m_dir;
    LurnRun m_run;
};

} // namespace

class TestChargeAndFree final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Station> station;
    std::unique_ptr<ConsoleWindow> console;
    std::unique_ptr<X11Probe> probe;

    QString query(const QString& sql)
    {
        Sql owner(QStringLiteral("lurn"), QStringLiteral("cafe"));
        return owner.value(sql);
    }

    QString stationColumn(const char* column)
    {
        return query(QStringLiteral("SELECT coalesce(%1::text, '') FROM stations"
                                    " WHERE station = '%2'")
                         .arg(QLatin1String(column), kStation));
    }

    QString look() const
    {
        const RoomModel& model = console->model();
        const int row = model.rowOf(kStation);
        return row < 0 ? QString() : model.index(row, RoomModel::State).data().toString();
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
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), kWaitMs);
        b->click();
    }

    // "Iniciar…" on the station for so many seconds, typed as the clerk types.
    void startFor(const QString& seconds)
    {
        console->selectStation(kStation);
        click("startButton");
        StartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = console->findChild<StartDialog*>()) != nullptr);
        const auto type = [dialog](const char* name, const QString& text) {
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        type("hoursEdit", QStringLiteral("0"));
        type("minutesEdit", QStringLiteral("0"));
        type("secondsEdit", seconds);
        type("warnEdit", QStringLiteral("0"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTRY_VERIFY(!console->findChild<StartDialog*>());
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("→ hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
    }

    // The station's time ran out, and the counter sees it with its cost.
    void waitForTimeUp(const QString& cost)
    {
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Tiempo agotado"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stationColumn("cost"), cost, kWaitMs);
        const RoomModel& model = console->model();
        QTRY_COMPARE_WITH_TIMEOUT(model.stationAt(model.rowOf(kStation))->cost,
                                  std::optional<std::int64_t>(cost.toLongLong()), kWaitMs);
    }

    ChargeDialog* chargeDialog()
    {
        ChargeDialog* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = console->findChild<ChargeDialog*>()) != nullptr); }();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        if (env("LURN_PG_URI").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        // The tables, as the station's records would make them.
        PostgresRecordStore store(env("LURN_PG_URI"));
        StoreProblem problem;
        QVERIFY2(store.open(problem), qPrintable(problem.detail));

        probe = std::make_unique<X11Probe>();
        station = std::make_unique<Station>();
        station->start();
        QVERIFY2(station->window(*probe, QStringLiteral("Lurn")),
                 qPrintable(station->run().errors()));

        console = std::make_unique<ConsoleWindow>(env("LURN_PG_URI"));
        console->show();
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Libre"), kWaitMs);
    }

    void cleanupTestCase()
    {
        console.reset();
        station.reset();
        probe.reset();
    }

    // The usual end of a session: its time runs out, and "Cobrar y liberar"
    // records its cost as paid (by whom, when) and brings the station back
    // to "Libre" with its main window reachable, the lock gone, as if the
    // password had been typed at the station.
    void chargeAndFreeAfterTheTimeIsUp()
    {
        startFor(QStringLiteral("3"));
        QVERIFY2(station->window(*probe, QStringLiteral("Clave")),
                 qPrintable(station->run().errors()));
        waitForTimeUp(QStringLiteral("3"));
        const QString session = stationColumn("session_id");
        QVERIFY(!session.isEmpty());
        QTRY_VERIFY(
            console->findChild<QPushButton*>(QStringLiteral("chargeAndFreeButton"))->isEnabled());

        click("chargeAndFreeButton");
        ChargeDialog* dialog = chargeDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("costLabel"))->text(),
                 QStringLiteral("3"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTRY_VERIFY(!console->findChild<ChargeDialog*>());

        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT amount || '|' || session_cost || '|' ||"
                                 " coalesce(reason, '-') || '|' || station || '|' || charged_by"
                                 " || '|' || (charged_at > now() - interval '5 minutes')"
                                 " FROM payments WHERE session_id = '%1'")
                      .arg(session)),
            QStringLiteral("3|3|-|PC01|lurn|true"), kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("Liberar PC01 → hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Libre"), kWaitMs);
        QCOMPARE(stationColumn("state"), QStringLiteral("idle"));
        // The lock is gone and the main window is back, nobody having
        // touched the station.
        QVERIFY2(station->window(*probe, QStringLiteral("Lurn")),
                 qPrintable(station->run().errors()));
        for (xcb_window_t w : probe->clientsOfPid(station->run().pid()))
            if (probe->netWmName(w) == QStringLiteral("Clave"))
                QTRY_VERIFY_WITH_TIMEOUT(!probe->isViewable(w), kWaitMs);
        // What was charged is what the counter counts today.
        auto* total = console->findChild<QLabel*>(QStringLiteral("totalLabel"));
        QTRY_VERIFY2_WITH_TIMEOUT(total->text().startsWith(QStringLiteral("Caja de hoy: 3 ·")),
                                  qPrintable(total->text()), kWaitMs);
    }

    // A customer who stays: "+15 min" after the end continues the same
    // session, recorded as one (its planned time grown, running again).
    void moreTimeAfterTheEndContinuesTheSession()
    {
        startFor(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(!stationColumn("session_id").isEmpty() &&
                                     query(QStringLiteral("SELECT count(*) FROM payments WHERE"
                                                          " session_id = (SELECT session_id FROM"
                                                          " stations)")) == QStringLiteral("0"),
                                 kWaitMs);
        waitForTimeUp(QStringLiteral("2"));
        const QString session = stationColumn("session_id");
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT end_reason || '|' || planned_seconds FROM sessions"
                                 " WHERE id = '%1'")
                      .arg(session)),
            QStringLiteral("time_up|2"), kWaitMs);

        console->selectStation(kStation);
        click("add15Button");
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("→ hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("En uso"), kWaitMs);
        QCOMPARE(stationColumn("session_id"), session);
        QTRY_COMPARE_WITH_TIMEOUT(stationColumn("planned_seconds"), QStringLiteral("902"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT count(*) || '|' || min(end_reason) || '|' ||"
                                 " min(planned_seconds) || '|' || bool_and(ended_at IS NULL)"
                                 " FROM sessions WHERE id = '%1'")
                      .arg(session)),
            QStringLiteral("1|running|902|true"), kWaitMs);
        // The lock is up as during any running countdown.
        QVERIFY2(station->window(*probe, QStringLiteral("Clave")),
                 qPrintable(station->run().errors()));
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM sessions WHERE station = 'PC01'")),
                 QStringLiteral("2"));
    }

    // Stopped, then charged another amount: the clerk is asked for the
    // reason, which goes with the payment; "Liberar" then frees it.
    void otherAmountNeedsAReason()
    {
        const QString session = stationColumn("session_id");
        click("stopButton");
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = console->findChild<QMessageBox*>(QStringLiteral("stopQuestion"))));
        question->button(QMessageBox::Yes)->click();
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Parado"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(stationColumn("cost").toInt() >= 2, kWaitMs);
        const QString cost = stationColumn("cost");
        const RoomModel& model = console->model();
        QTRY_COMPARE_WITH_TIMEOUT(model.stationAt(model.rowOf(kStation))->cost,
                                  std::optional<std::int64_t>(cost.toLongLong()), kWaitMs);

        click("chargeButton");
        ChargeDialog* dialog = chargeDialog();
        QVERIFY(dialog);
        auto* amount = dialog->findChild<QLineEdit*>(QStringLiteral("amountEdit"));
        auto* reason = dialog->findChild<QLineEdit*>(QStringLiteral("reasonEdit"));
        QTest::keyClicks(amount, QStringLiteral("1"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("problemLabel"))->text(),
                 QStringLiteral("El importe no es el coste de la sesión: escriba el motivo"));
        QVERIFY(dialog->isVisible());
        QVERIFY(reason->hasFocus() || !dialog->isActiveWindow());
        // To look at the dialog and the room as the clerk sees them.
        if (const QString shot = env("LURN_CHARGE_SCREENSHOT"); !shot.isEmpty()) {
            QVERIFY(dialog->grab().save(shot + QStringLiteral("-dialog.png")));
            QVERIFY(console->grab().save(shot + QStringLiteral("-room.png")));
        }
        QTest::keyClicks(reason, QStringLiteral("le faltaba cambio"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTRY_VERIFY(!console->findChild<ChargeDialog*>());
        QTRY_COMPARE_WITH_TIMEOUT(
            query(QStringLiteral("SELECT amount || '|' || session_cost || '|' || reason"
                                 " FROM payments WHERE session_id = '%1'")
                      .arg(session)),
            QStringLiteral("1|%1|le faltaba cambio").arg(cost), kWaitMs);
        // Charged, it waits only to be freed; nothing was freed yet.
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Parado · cobrado"), kWaitMs);

        click("freeButton");
        QTRY_VERIFY2_WITH_TIMEOUT(logLine(0).endsWith(QStringLiteral("Liberar PC01 → hecho")),
                                  qPrintable(logLine(0)), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(look(), QStringLiteral("Libre"), kWaitMs);
        QVERIFY2(station->window(*probe, QStringLiteral("Lurn")),
                 qPrintable(station->run().errors()));
    }

    // The report of today, from the same server: what was charged (3, then
    // 1 for the stopped session), and still to charge a session whose time
    // ran out and that nobody charged.
    void theReportShowsChargedAndToCharge()
    {
        startFor(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(query(QStringLiteral("SELECT count(*) FROM sessions s WHERE"
                                                      " end_reason = 'time_up' AND NOT EXISTS"
                                                      " (SELECT FROM payments p WHERE"
                                                      " p.session_id = s.id)")) ==
                                     QStringLiteral("1"),
                                 kWaitMs);
        auto* total = console->findChild<QLabel*>(QStringLiteral("totalLabel"));
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), QStringLiteral("Caja de hoy: 4 · por cobrar: 2"),
                                  kWaitMs);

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
        auto* totals = report.findChild<QLabel*>(QStringLiteral("totalsLabel"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            totals->text().contains(QStringLiteral("  Cobrado: 4; por cobrar: 2.")),
            qPrintable(totals->text()), kWaitMs);
    }
};

QTEST_MAIN(TestChargeAndFree)
#include "TestChargeAndFree.moc"
