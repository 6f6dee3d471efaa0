// "Sala" under Xvfb against a private PostgreSQL server
// (tests/with-postgres.sh): the test writes the stations' rows and plays the
// stations' answers itself.
#include "RoomTables.h"
#include "console/CommandLog.h"
#include "console/ConsoleWindow.h"
#include "console/RoomFilterModel.h"
#include "console/RoomModel.h"
#include "console/StartDialog.h"
#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "report/ReportWindow.h"

#include "PrivateServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Upper bound for waits that depend on the server, such as a notification or a reconnection; plain
// QTRY_ waits keep their default timeout.
constexpr int kWaitMs = 15000;

// Empty when the variable is unset; read in the local 8-bit encoding.
QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Zero-padded to three digits: 7 gives "PC-007", 100 gives "PC-100", the names every check uses.
QString stationName(int i)
{
    return QStringLiteral("PC-%1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

// One ConsoleWindow, made in initTestCase over rows the test wrote itself, serves all slots in
// their declared order; what one slot writes to the server, such as a changed state, an added
// column or a sent command, stays there for the slots after it.
class TestConsoleWindow final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void noServerSaysSo();
    void theReportOpensTheRoom();
    void aRoleWithoutRightsIsSaid();
    void hundredStationsAppear();
    void aChangedRowShows();
    void aQuietStationShowsOffline();
    void aSessionWithoutItsFaceShows();
    void commandsCarryTheirNumbers_data();
    void commandsCarryTheirNumbers();
    void badNumbersStayInTheDialog();
    void anUnansweredCommandExpires();
    void aStoppedServerIsSaidAndComesBack();
    void aCommandOnALostConnectionIsSentOnce();
    void onlyAPickedStationIsTargeted();
    void aStopAsksFirst_data();
    void aStopAsksFirst();
    void severalStationsGetOneOrderEach();
    void anotherCountersOrderShows();
    void anOrderToAQuietStationAsksFirst();
    void altKeysPressTheButtons_data();
    void altKeysPressTheButtons();
    void aDoubleClickOpensWhatFits();
    void theCountBarFilters();

private:
    // Runs SQL as the server's owner; the connection is opened again after
    // the server has been restarted.
    QSqlQuery sql(const QString& text);
    // A station's column as the model displays it; empty when the station has no row.
    QString cell(const QString& station, int column) const;
    // Item 0 of the command log, which the checks read as the newest entry; empty when the log is
    // missing or has no entries.
    QString lastLogLine() const;
    // A failed QCOMPARE here returns from this helper only: the calling slot goes on, already
    // marked as failed.
    void select(const QString& station);
    QAbstractItemView* roomView() const;
    // -1 when the count cannot be read, so a comparison with a real count then fails.
    int commandsFor(const QString& station);
    // The stations write their rows again, as live ones do every 15 s.
    void freshen(const QStringList& stations);

    // Held by pointer so cleanupTestCase can destroy the window before the owner's connection is
    // removed.
    std::unique_ptr<ConsoleWindow> m_window;
};

QSqlQuery TestConsoleWindow::sql(const QString& text)
{
    // false only looks the connection up; it is created on the first call below.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("owner"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("owner"));
        db.setHostName(env("LURN_PG_HOST"));
        db.setDatabaseName(QStringLiteral("cafe"));
        db.setUserName(QStringLiteral("lurn"));
    }
    // A probe query finds a connection the server dropped, by a restart or pg_terminate_backend;
    // the comma runs close and open as one statement. The reopen is not checked; a failure then
    // shows as the warning below.
    if (!db.isOpen() || !QSqlQuery(db).exec(QStringLiteral("SELECT 1")))
        db.close(), db.open();
    QSqlQuery q(db);
    // A failure only warns: callers see it as isActive() false or next() false.
    if (!q.exec(text))
        qWarning() << "SQL failed:" << text << q.lastError().text();
    return q;
}

QString TestConsoleWindow::cell(const QString& station, int column) const
{
    const RoomModel& model = m_window->model();
    const int row = model.rowOf(station);
    return row < 0 ? QString() : model.index(row, column).data().toString();
}

QString TestConsoleWindow::lastLogLine() const
{
    auto* log = m_window->findChild<CommandLog*>(QStringLiteral("commandLog"));
    return log && log->count() > 0 ? log->item(0)->text() : QString();
}

void TestConsoleWindow::select(const QString& station)
{
    m_window->selectStation(station);
    QCOMPARE(m_window->selectedStation(), station);
}

QAbstractItemView* TestConsoleWindow::roomView() const
{
    // The tiles unless the clerk switched to the table.
    return m_window->showingTiles()
               ? static_cast<QAbstractItemView*>(
                     m_window->findChild<QListView*>(QStringLiteral("roomTiles")))
               : m_window->findChild<QTableView*>(QStringLiteral("roomTable"));
}

int TestConsoleWindow::commandsFor(const QString& station)
{
    QSqlQuery q =
        sql(QStringLiteral("SELECT count(*) FROM commands WHERE station = '%1'").arg(station));
    return q.next() ? q.value(0).toInt() : -1;
}

void TestConsoleWindow::freshen(const QStringList& stations)
{
    // The names are joined inside the quotes: {"PC-071", "PC-072"} becomes IN ('PC-071',
    // 'PC-072'). The NOTIFY carries no station, unlike the single-station updates elsewhere.
    sql(QStringLiteral("UPDATE stations SET updated_at = now() WHERE station IN ('%1');"
                       " NOTIFY lurn_stations")
            .arg(stations.join(QStringLiteral("', '"))));
    // Returns only once every named station has left "Sin conexión", so a later order does not
    // meet the offline question.
    for (const QString& station : stations)
        QTRY_VERIFY_WITH_TIMEOUT(cell(station, RoomModel::State) != QStringLiteral("Sin conexión"),
                                 kWaitMs);
}

// A check that failed with a question open leaves nothing in the next one's way.
void TestConsoleWindow::cleanup()
{
    // Nothing to do before initTestCase has built the window.
    if (!m_window)
        return;
    // Only dialogs parented to the window are found; the tickets dialog is left open.
    for (QDialog* d : m_window->findChildren<QDialog*>())
        if (d->isVisible() && d->objectName() != QStringLiteral("ticketsDialog"))
            d->reject();
    // Waits until no modal is left, so the next slot's clicks and keys reach the window.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestConsoleWindow::initTestCase()
{
    // Fails instead of skipping when the private server is not set up.
    QVERIFY(!env("LURN_PG_HOST").isEmpty());
    // Each statement of kRoomTables makes part of the tables; any one that fails stops the run
    // here.
    for (const char* statement : kRoomTables)
        QVERIFY(sql(QString::fromUtf8(statement)).isActive());
    // 100 stations: a third running, some warned, some free.
    for (int i = 1; i <= 100; ++i) {
        // Multiples of 3 are tested first, so 21, 51 and 81 come out idle: that gives 33 idle, 7
        // warning (1, 11, 31, 41, 61, 71, 91) and 60 running.
        const QString state = i % 3 == 0    ? QStringLiteral("idle")
                              : i % 10 == 1 ? QStringLiteral("warning")
                                            : QStringLiteral("running");
        // Station i started i minutes ago, is planned for 7200 s, ends two hours after its start,
        // pays 120 an hour and has cost i * 2. PC-040 thus has cost 80, PC-064 has used 1:04 and
        // cost 128, and PC-050 has 70 minutes left.
        QVERIFY(sql(QStringLiteral(
                        "INSERT INTO stations (station, host, state, started_at, planned_seconds,"
                        " ends_at, rate_per_hour, cost) VALUES ('%1', 'host%2', '%3',"
                        " now() - interval '%2 minutes', 7200,"
                        " now() - interval '%2 minutes' + interval '2 hours', 120, %2 * 2)")
                        .arg(stationName(i))
                        .arg(i)
                        .arg(state))
                    .isActive());
    }
    // Positional values: a running session of PC-001 at 150 and two stopped ones of PC-002, 250
    // today and 9999 three days ago. Today's takings are 150 + 250 = 400, and PC-002's are 250.
    QVERIFY(sql(QStringLiteral(
                    "INSERT INTO sessions VALUES (gen_random_uuid(), 'PC-001', now(), NULL, 3600,"
                    " 120, 150, 'running', now()), (gen_random_uuid(), 'PC-002', now(), now(),"
                    " 3600, 120, 250, 'stopped', now()), (gen_random_uuid(), 'PC-002',"
                    " now() - interval '3 days', now(), 3600, 120, 9999, 'stopped', now())"))
                .isActive());
    // User lurn on database cafe, reached at LURN_PG_HOST, the same role and database as the owner
    // connection.
    const QString uri = QStringLiteral("postgresql://lurn@/cafe?host=%1").arg(env("LURN_PG_HOST"));
    m_window = std::make_unique<ConsoleWindow>(uri);
    m_window->resize(1100, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first; the temporary from database() is gone before removeDatabase, so no copy
// of the connection is left alive.
void TestConsoleWindow::cleanupTestCase()
{
    m_window.reset();
    QSqlDatabase::database(QStringLiteral("owner"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("owner"));
}

void TestConsoleWindow::noServerSaysSo()
{
    // An empty address is the case of a console with no server configured.
    ConsoleWindow alone(QString{});
    auto* label = alone.findChild<QLabel*>(QStringLiteral("connectionLabel"));
    QVERIFY(label->text().contains(QStringLiteral("No hay servidor configurado")));
    QVERIFY(!alone.findChild<QPushButton*>(QStringLiteral("startButton"))->isEnabled());
    // The place it names is the console's own.
    QVERIFY2(label->text().contains(QStringLiteral("«Servidor…»")), qPrintable(label->text()));
    auto* server = alone.findChild<QPushButton*>(QStringLiteral("serverButton"));
    QVERIFY(server->isEnabled());
    server->click();
    QDialog* dialog = nullptr;
    // The server dialog may come up after the click returns, so it is polled for.
    QTRY_VERIFY((dialog = alone.findChild<QDialog*>(QStringLiteral("serverDialog"))));
    QVERIFY(dialog->isVisible());
    dialog->reject();
}

// XDG_CONFIG_HOME points at an empty directory, so there is no Lurn.conf and no server. The
// variable is not set back afterwards.
void TestConsoleWindow::theReportOpensTheRoom()
{
    // A counter PC with no Servidor in its Lurn.conf.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    platform::SystemClock clock;
    platform::services().clock = &clock;
    // The report needs a clock in the services; the guard clears it even when a check fails.
    const auto noClock = qScopeGuard([] { platform::services().clock = nullptr; });
    ReportWindow report(nullptr);
    report.findChild<QPushButton*>(QStringLiteral("roomButton"))->click();
    auto* room = report.findChild<ConsoleWindow*>();
    QVERIFY(room);
    QTRY_VERIFY(room->isVisible());
    QCOMPARE(room->windowTitle(), QStringLiteral("Sala"));
    QVERIFY(room->findChild<QLabel*>(QStringLiteral("connectionLabel"))
                ->text()
                .startsWith(QStringLiteral("No hay servidor configurado")));
    // Once more: the same window comes to the front.
    report.findChild<QPushButton*>(QStringLiteral("roomButton"))->click();
    // A second press must raise the same window, not build another.
    QCOMPARE(report.findChildren<ConsoleWindow*>().size(), 1);
}

void TestConsoleWindow::aRoleWithoutRightsIsSaid()
{
    // lurn_reader may connect but was granted nothing on the room's tables.
    ConsoleWindow reader(
        QStringLiteral("postgresql://lurn_reader@/cafe?host=%1").arg(env("LURN_PG_HOST")));
    auto* label = reader.findChild<QLabel*>(QStringLiteral("connectionLabel"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        label->text().startsWith(QStringLiteral("El rol de este PC no tiene permiso")),
        qPrintable(label->text()), kWaitMs);
    // Without rights no station is read.
    QCOMPARE(reader.model().rowCount(), 0);
    // The server's own words (libpq's English) only on demand.
    QVERIFY2(!label->text().contains(QStringLiteral("permission denied")),
             qPrintable(label->text()));
    // The button must be shown; pressing it adds the server's own text to the label.
    auto* details = reader.findChild<QToolButton*>(QStringLiteral("detailsButton"));
    QVERIFY(!details->isHidden());
    details->click();
    QVERIFY2(label->text().contains(QStringLiteral("permission denied")),
             qPrintable(label->text()));
}

void TestConsoleWindow::hundredStationsAppear()
{
    // The first read of the server brings all 100 rows; the states follow from initTestCase:
    // PC-003 idle, PC-011 warning, PC-002 running with cost 2 * 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    QCOMPARE(cell(QStringLiteral("PC-003"), RoomModel::State), QStringLiteral("Libre"));
    QCOMPARE(cell(QStringLiteral("PC-011"), RoomModel::State), QStringLiteral("Aviso"));
    QCOMPARE(cell(QStringLiteral("PC-002"), RoomModel::State), QStringLiteral("En uso"));
    QCOMPARE(cell(QStringLiteral("PC-002"), RoomModel::Cost), QStringLiteral("4"));
    QCOMPARE(cell(QStringLiteral("PC-002"), RoomModel::Rate), QStringLiteral("120"));
    // Today's sessions only: the one of three days ago is not today's.
    QCOMPARE(cell(QStringLiteral("PC-002"), RoomModel::Takings), QStringLiteral("250"));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("totalLabel"))->text(),
             QStringLiteral("Caja de hoy: 400"));
    // Counting down between reads.
    const QString left = cell(QStringLiteral("PC-050"), RoomModel::TimeLeft);
    // PC-050 started 50 minutes into a two-hour plan, so about 1:10 is left; the text must then
    // change without any new write to the server.
    QVERIFY(left.startsWith(QStringLiteral("1:")));
    QTRY_VERIFY(cell(QStringLiteral("PC-050"), RoomModel::TimeLeft) != left);
    // An optional screenshot of the full room, taken only when the variable names a file.
    const QString shot = env("LURN_CONSOLE_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(m_window->grab().save(shot));
}

void TestConsoleWindow::aChangedRowShows()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    // The notification carries the station's name; the ended state shows as "Tiempo agotado" with
    // an empty time left.
    sql(QStringLiteral("UPDATE stations SET state = 'ended', updated_at = now()"
                       " WHERE station = 'PC-020'; NOTIFY lurn_stations, 'PC-020'"));
    QTRY_COMPARE(cell(QStringLiteral("PC-020"), RoomModel::State),
                 QStringLiteral("Tiempo agotado"));
    QCOMPARE(cell(QStringLiteral("PC-020"), RoomModel::TimeLeft), QString());
}

void TestConsoleWindow::aQuietStationShowsOffline()
{
    // 46 seconds without a write is enough for the room to show the station as offline.
    sql(QStringLiteral("UPDATE stations SET updated_at = now() - interval '46 seconds'"
                       " WHERE station = 'PC-030'; NOTIFY lurn_stations, 'PC-030'"));
    QTRY_COMPARE(cell(QStringLiteral("PC-030"), RoomModel::State), QStringLiteral("Sin conexión"));
}

void TestConsoleWindow::aSessionWithoutItsFaceShows()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    // The tables here are of schema 2, as the rows of stations without the
    // service are: the room reads them all the same (above). Schema 4's
    // column, as the station service writes it:
    sql(QStringLiteral("ALTER TABLE stations ADD COLUMN IF NOT EXISTS face_present boolean"));
    // PC-003 gets the same false flag but is idle, the case checked below.
    sql(QStringLiteral("UPDATE stations SET face_present = false, updated_at = now()"
                       " WHERE station IN ('PC-050', 'PC-003');"
                       " NOTIFY lurn_stations, 'PC-050'"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("PC-050"), RoomModel::State),
                              QStringLiteral("En uso · sin Lurn"), kWaitMs);
    const RoomModel& model = m_window->model();
    QVERIFY(model.index(model.rowOf(QStringLiteral("PC-050")), RoomModel::State)
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("Lurn no está abierto")));
    // With no session on, nobody is missing the time.
    QCOMPARE(cell(QStringLiteral("PC-003"), RoomModel::State), QStringLiteral("Libre"));
    // Set back so later slots find PC-050 plain "En uso".
    sql(QStringLiteral("UPDATE stations SET face_present = true, updated_at = now()"
                       " WHERE station = 'PC-050'; NOTIFY lurn_stations, 'PC-050'"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("PC-050"), RoomModel::State),
                              QStringLiteral("En uso"), kWaitMs);
}

void TestConsoleWindow::commandsCarryTheirNumbers_data()
{
    QTest::addColumn<QString>("action");
    // Fields in the order of the query below,
    // kind|hours|minutes|seconds|second_rate|warn_minutes|add_minutes|message, with NULL as empty:
    // "start|1|30|15|true|10||" is 1 h 30 min 15 s on the second rate with a 10-minute warning.
    QTest::addColumn<QString>("expected"); // the row as the station reads it
    // The state, then after ':' the answer text; "done" carries no text.
    QTest::addColumn<QString>("answer");   // what the station answers
    QTest::addColumn<QString>("fate");
    QTest::newRow("start, second rate") << "start"
                                        << "start|1|30|15|true|10||"
                                        << "done"
                                        << "→ hecho";
    QTest::newRow("add 15") << "add15"
                            << "add_time||||||15|"
                            << "done"
                            << "→ hecho";
    QTest::newRow("typed negative minutes")
        << "typed"
        << "add_time||||||-10|"
        << "refused:No se puede quitar más de lo que queda"
        << "→ rechazado: No se puede quitar más de lo que queda";
    QTest::newRow("stop by Delete") << "delete"
                                    << "stop|||||||"
                                    << "done"
                                    << "→ hecho";
    QTest::newRow("message") << "message"
                             << "message|||||||Cierre en 10 minutos"
                             << "done"
                             << "→ hecho";
}

void TestConsoleWindow::commandsCarryTheirNumbers()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(QString, answer);
    QFETCH(QString, fate);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    const QString station = QStringLiteral("PC-040");
    // Every row targets PC-040, so each command is read back by station.
    select(station);
    // Keys go to the active window, as the operator's do.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    if (action == QLatin1String("start")) {
        m_window->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
        StartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<StartDialog*>()) != nullptr);
        // selectAll first, so the typed text replaces whatever the field already holds.
        auto type = [dialog](const char* name, const QString& text) {
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        type("hoursEdit", QStringLiteral("1"));
        type("minutesEdit", QStringLiteral("30"));
        type("secondsEdit", QStringLiteral("15"));
        type("warnEdit", QStringLiteral("10"));
        dialog->findChild<QRadioButton*>(QStringLiteral("rate2Radio"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    } else if (action == QLatin1String("add15")) {
        m_window->findChild<QPushButton*>(QStringLiteral("add15Button"))->click();
    } else if (action == QLatin1String("typed")) {
        // The typed amount is sent with Enter, with no dialog in between.
        auto* edit = m_window->findChild<QLineEdit*>(QStringLiteral("addMinutesEdit"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("-10"));
        QTest::keyClick(edit, Qt::Key_Return);
    } else if (action == QLatin1String("delete")) {
        // Delete asks first; the stop goes once the clerk says so.
        QAbstractItemView* view = roomView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("stopQuestion"))));
        // PC-040 has run 40 minutes, hence cost 40 * 2 = 80 in the question.
        QVERIFY2(box->text().contains(QStringLiteral("PC-040 · En uso")), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QStringLiteral("coste 80")), qPrintable(box->text()));
        box->button(QMessageBox::Yes)->click();
    } else if (action == QLatin1String("message")) {
        m_window->findChild<QPushButton*>(QStringLiteral("messageButton"))->click();
        MessageDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<MessageDialog*>()) != nullptr);
        QTest::keyClicks(dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit")),
                         QStringLiteral("Cierre en 10 minutos"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    }
    // "enviado" appears once the command is written; its answer is only played below.
    QTRY_VERIFY2(lastLogLine().endsWith(QStringLiteral("→ enviado")), qPrintable(lastLogLine()));
    // Only pending commands issued by the lurn role: each earlier row was answered and so is no
    // longer pending, which leaves just this row's command.
    const QString read = QStringLiteral(
        "SELECT concat_ws('|', kind, coalesce(hours::text, ''), coalesce(minutes::text, ''),"
        " coalesce(seconds::text, ''), coalesce(second_rate::text, ''),"
        " coalesce(warn_minutes::text, ''), coalesce(add_minutes::text, ''),"
        " coalesce(message, '')), id FROM commands WHERE station = 'PC-040' AND state = 'pending'"
        " AND issued_by = 'lurn'");
    QString row;
    QString id;
    // QTRY_VERIFY evaluates the whole expression on every poll, so the lambda, called at once,
    // runs the query again each time until a row is there.
    QTRY_VERIFY([&] {
        QSqlQuery q = sql(read);
        if (!q.next())
            return false;
        row = q.value(0).toString();
        id = q.value(1).toString();
        return true;
    }());
    QCOMPARE(row, expected);
    const QStringList parts = answer.split(QLatin1Char(':'));
    // Plays the station's answer; for "done" the answer is empty.
    sql(QStringLiteral("UPDATE commands SET state = '%1', answer = '%2', answered_at = now()"
                       " WHERE id = '%3'")
            .arg(parts.value(0), parts.value(1), id));
    QTRY_VERIFY2(lastLogLine().endsWith(fate), qPrintable(lastLogLine()));
}

void TestConsoleWindow::badNumbersStayInTheDialog()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    select(QStringLiteral("PC-041"));
    QTest::keyClick(m_window.get(), Qt::Key_I, Qt::ControlModifier);
    StartDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<StartDialog*>()) != nullptr);
    auto* minutes = dialog->findChild<QLineEdit*>(QStringLiteral("minutesEdit"));
    // 60 minutes is refused as out of range, and "5x" as not a number; both leave the dialog open
    // with the reason in its problem label.
    minutes->setText(QStringLiteral("60"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("problemLabel"))->text(),
             QStringLiteral("Minutos: Fuera de rango"));
    minutes->setText(QStringLiteral("5x"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("problemLabel"))->text(),
             QStringLiteral("Minutos: Número inválido"));
    QVERIFY(dialog->isVisible());
    dialog->reject();
    // Nothing may reach the server for PC-041: no command at all is counted.
    QSqlQuery q = sql(QStringLiteral("SELECT count(*) FROM commands WHERE station = 'PC-041'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestConsoleWindow::anUnansweredCommandExpires()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    select(QStringLiteral("PC-042"));
    m_window->findChild<QPushButton*>(QStringLiteral("add30Button"))->click();
    QTRY_VERIFY(lastLogLine().endsWith(QStringLiteral("→ enviado")));
    // The station is away: nobody answers, and the command's time runs out.
    QTRY_VERIFY(sql(QStringLiteral("SELECT 1 FROM commands WHERE station = 'PC-042'")).next());
    sql(QStringLiteral("UPDATE commands SET expires_at = now() - interval '1 second'"
                       " WHERE station = 'PC-042'"));
    // Only the expiry is changed, with no answer, yet the log must show the command as lapsed.
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine().endsWith(QStringLiteral("→ caducado")), kWaitMs);
}

void TestConsoleWindow::aStoppedServerIsSaidAndComesBack()
{
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("connectionLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Conectado con el servidor."), kWaitMs);
    // serverCtl stops and starts the private server; the label must say the connection is lost and
    // then come back by itself.
    QVERIFY(serverCtl(QStringLiteral("stop")));
    QTRY_VERIFY2_WITH_TIMEOUT(label->text().startsWith(QStringLiteral("No se puede conectar")),
                              qPrintable(label->text()), kWaitMs);
    QVERIFY(serverCtl(QStringLiteral("start")));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Conectado con el servidor."), kWaitMs);
    // Live again: a change shows.
    sql(QStringLiteral("UPDATE stations SET state = 'stopped', updated_at = now()"
                       " WHERE station = 'PC-050'; NOTIFY lurn_stations, 'PC-050'"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("PC-050"), RoomModel::State),
                              QStringLiteral("Parado"), kWaitMs);
}

// The server drops the window's connection, as a restart does, before the
// window has noticed: the operator's next command still goes, once.
void TestConsoleWindow::aCommandOnALostConnectionIsSentOnce()
{
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("connectionLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Conectado con el servidor."), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    select(QStringLiteral("PC-044"));
    // Every other connection to cafe, the window's included, but not the owner's own.
    const QString others =
        QStringLiteral("FROM pg_stat_activity WHERE datname = 'cafe' AND pid <> pg_backend_pid()");
    QVERIFY(sql(QStringLiteral("SELECT pg_terminate_backend(pid) ") + others).isActive());
    // HAVING makes the query return a row only once no other connection is left.
    QTRY_VERIFY(
        sql(QStringLiteral("SELECT count(*) ") + others + QStringLiteral(" HAVING count(*) = 0"))
            .next());
    m_window->findChild<QPushButton*>(QStringLiteral("add60Button"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        sql(QStringLiteral("SELECT 1 FROM commands WHERE station = 'PC-044'")).next(), kWaitMs);
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("→ enviado")), qPrintable(lastLogLine()));
    // Exactly one command with 60 minutes: sending on the lost connection did not write it twice.
    QSqlQuery q = sql(QStringLiteral("SELECT count(*), min(add_minutes) FROM commands"
                                     " WHERE station = 'PC-044'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 60);
}

// The view puts its current cell on the first line by itself; no order may go
// to a station the operator has not picked.
void TestConsoleWindow::onlyAPickedStationIsTargeted()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    QAbstractItemView* view = roomView();
    view->clearSelection();
    // NoUpdate moves the current cell to the first tile without selecting it; selectedStation must
    // stay empty and the four buttons disabled until a real pick.
    view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                            QItemSelectionModel::NoUpdate);
    QCOMPARE(m_window->selectedStation(), QString());
    for (const char* name : {"startButton", "add15Button", "stopButton", "messageButton"})
        QVERIFY2(!m_window->findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
    select(QStringLiteral("PC-045"));
    for (const char* name : {"startButton", "add15Button", "stopButton", "messageButton"})
        QVERIFY2(m_window->findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
}

void TestConsoleWindow::aStopAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Delete on the tiles") << "tiles";
    QTest::newRow("Delete on the table") << "table";
    QTest::newRow("the button") << "button";
}

void TestConsoleWindow::aStopAsksFirst()
{
    QFETCH(QString, how);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    // The table is shown only for the table row; the tiles are set back at the end.
    m_window->showTiles(how != QLatin1String("table"));
    const QString station = QStringLiteral("PC-064");
    // Freshened so the offline question cannot come up instead of the stop question.
    freshen({station});
    select(station);
    const int before = commandsFor(station);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    if (how == QLatin1String("button")) {
        m_window->findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
    } else {
        roomView()->setFocus();
        QTest::keyClick(roomView(), Qt::Key_Delete);
    }
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("stopQuestion"))));
    // Who, the time used and the cost, before anything goes.
    QVERIFY2(box->text().contains(QStringLiteral("PC-064 · En uso · 1:04:")),
             qPrintable(box->text()));
    QVERIFY2(box->text().contains(QStringLiteral("coste 128")), qPrintable(box->text()));
    QCOMPARE(commandsFor(station), before);
    // "No" is the default; it sends nothing.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    // Held by QPointer since the box may be deleted once it closes.
    const QPointer<QMessageBox> asked = box;
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY(!asked || !asked->isVisible());
    // Gives a wrongly sent stop time to reach the server before the count is taken again.
    QTest::qWait(300);
    QCOMPARE(commandsFor(station), before);
    m_window->showTiles(true);
}

// Three stations picked at once: one question, one message each.
void TestConsoleWindow::severalStationsGetOneOrderEach()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    const QStringList picked = {QStringLiteral("PC-071"), QStringLiteral("PC-072"),
                                QStringLiteral("PC-074")};
    freshen(picked);
    m_window->selectStations(picked);
    // The selection must hold the three in the same order.
    QCOMPARE(m_window->selectedStations(), picked);
    m_window->findChild<QPushButton*>(QStringLiteral("messageButton"))->click();
    MessageDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<MessageDialog*>()) != nullptr);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit")),
                     QStringLiteral("Cerramos en 5 minutos"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // One message command each; the count assumes these stations had none before.
    for (const QString& station : picked)
        QTRY_COMPARE(commandsFor(station), 1);
    // A stop of the three: one question naming all of them.
    m_window->findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("stopQuestion"))));
    for (const QString& station : picked)
        QVERIFY2(box->text().contains(station), qPrintable(box->text()));
    box->button(QMessageBox::Yes)->click();
    for (const QString& station : picked)
        QTRY_COMPARE(commandsFor(station), 2);
}

// The log is the server's: an order another counter gave shows, with its
// answer in this console's words.
void TestConsoleWindow::anotherCountersOrderShows()
{
    auto* log = m_window->findChild<CommandLog*>(QStringLiteral("commandLog"));
    // Written directly as another counter would, under the name barra.
    sql(QStringLiteral("INSERT INTO commands (station, kind, add_minutes, issued_by)"
                       " VALUES ('PC-077', 'add_time', 20, 'barra')"));
    QTRY_VERIFY_WITH_TIMEOUT(
        log->item(0) && log->item(0)->text().contains(QStringLiteral("Añadir +20 min a PC-077")),
        kWaitMs);
    QVERIFY2(log->item(0)->text().contains(QStringLiteral("barra")),
             qPrintable(log->item(0)->text()));
    // Added if missing, so the refusal carries a code alongside the text.
    sql(QStringLiteral("ALTER TABLE commands ADD COLUMN IF NOT EXISTS answer_code text"));
    sql(QStringLiteral("UPDATE commands SET state = 'refused', answer = 'No hay cuenta atrás en "
                       "marcha', answer_code = 'no_countdown', answered_at = now()"
                       " WHERE station = 'PC-077'"));
    // Shown in this console's words after "rechazado:".
    QTRY_VERIFY2_WITH_TIMEOUT(
        log->item(0)->text().endsWith(QStringLiteral("→ rechazado: No hay cuenta atrás en marcha")),
        qPrintable(log->item(0)->text()), kWaitMs);
    // A new window, as after a restart, reads the day's orders again.
    ConsoleWindow again(QStringLiteral("postgresql://lurn@/cafe?host=%1").arg(env("LURN_PG_HOST")));
    auto* newLog = again.findChild<CommandLog*>(QStringLiteral("commandLog"));
    // The new window must read the day's commands back, with PC-077's as its newest entry.
    QTRY_VERIFY_WITH_TIMEOUT(
        newLog->count() > 0 && newLog->item(0)->text().contains(QStringLiteral("PC-077")), kWaitMs);
}

void TestConsoleWindow::anOrderToAQuietStationAsksFirst()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    // Five minutes without a write shows the station offline, which makes any order ask first.
    sql(QStringLiteral("UPDATE stations SET updated_at = now() - interval '5 minutes'"
                       " WHERE station = 'PC-080'; NOTIFY lurn_stations, 'PC-080'"));
    QTRY_COMPARE(cell(QStringLiteral("PC-080"), RoomModel::State), QStringLiteral("Sin conexión"));
    select(QStringLiteral("PC-080"));
    m_window->findChild<QPushButton*>(QStringLiteral("add15Button"))->click();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("offlineQuestion"))));
    QVERIFY2(box->text().contains(QStringLiteral("Sin conexión con PC-080")),
             qPrintable(box->text()));
    // No must send nothing, checked after a short wait; the second try answers Yes and sends
    // exactly one.
    box->button(QMessageBox::No)->click();
    QTest::qWait(300);
    QCOMPARE(commandsFor(QStringLiteral("PC-080")), 0);
    m_window->findChild<QPushButton*>(QStringLiteral("add15Button"))->click();
    QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("offlineQuestion"))));
    box->button(QMessageBox::Yes)->click();
    QTRY_COMPARE(commandsFor(QStringLiteral("PC-080")), 1);
}

void TestConsoleWindow::altKeysPressTheButtons_data()
{
    QTest::addColumn<QString>("button");
    // The letter pressed with Alt for each button.
    QTest::addColumn<int>("key");
    QTest::newRow("Iniciar") << "startButton" << int(Qt::Key_I);
    QTest::newRow("+15") << "add15Button" << int(Qt::Key_1);
    QTest::newRow("+30") << "add30Button" << int(Qt::Key_3);
    QTest::newRow("+60") << "add60Button" << int(Qt::Key_6);
    QTest::newRow("Añadir tiempo") << "addButton" << int(Qt::Key_T);
    QTest::newRow("Parar") << "stopButton" << int(Qt::Key_P);
    QTest::newRow("Mensaje") << "messageButton" << int(Qt::Key_M);
    QTest::newRow("Tickets") << "ticketsButton" << int(Qt::Key_K);
    QTest::newRow("Servidor") << "serverButton" << int(Qt::Key_V);
}

void TestConsoleWindow::altKeysPressTheButtons()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    // A free station: nothing a press sends reaches a customer.
    freshen({QStringLiteral("PC-087")});
    select(QStringLiteral("PC-087"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* b = m_window->findChild<QPushButton*>(button);
    QVERIFY(b->isEnabled());
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    // Whatever it opens is closed before the next row.
    QTimer closer;
    // Every 50 ms the timer closes the active modal and any visible top-level dialog, whatever the
    // press opened.
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<QDialog*>(w)))
                w->close();
    });
    // The key goes to the window, as the operator's Alt keys do; the spy must count exactly one
    // click.
    QTest::keyClick(m_window.get(), Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(clicked.count(), 1);
    closer.start(50);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::qWait(100);
    closer.stop();
    // The press may have sent a command; deleting it keeps the next row from starting with any.
    sql(QStringLiteral("DELETE FROM commands WHERE station = 'PC-087'"));
}

void TestConsoleWindow::aDoubleClickOpensWhatFits()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    freshen({QStringLiteral("PC-090"), QStringLiteral("PC-091")});
    // A free station: the start dialog.
    m_window->actOn(QStringLiteral("PC-090"));
    StartDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<StartDialog*>()) != nullptr);
    QCOMPARE(m_window->selectedStation(), QStringLiteral("PC-090"));
    const QPointer<StartDialog> opened = dialog;
    dialog->reject();
    QTRY_VERIFY(!opened || !opened->isVisible());
    // A running one: the minutes to add, where Enter sends them.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QListView* tiles = m_window->findChild<QListView*>(QStringLiteral("roomTiles"));
    // The row in the shown model, the one the tiles display and visualRect needs.
    const int row = m_window->shown().rowOf(QStringLiteral("PC-091"));
    const QRect rect = tiles->visualRect(tiles->model()->index(row, 0));
    QSignalSpy doubleClicked(tiles, &QAbstractItemView::doubleClicked);
    // As X11 gives it: a click, then the second press as a double click.
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(tiles->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(doubleClicked.count(), 1);
    QTRY_COMPARE(m_window->selectedStation(), QStringLiteral("PC-091"));
    auto* minutes = m_window->findChild<QLineEdit*>(QStringLiteral("addMinutesEdit"));
    QTRY_VERIFY2(minutes->hasFocus(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("nothing")));
}

void TestConsoleWindow::theCountBarFilters()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_window->model().rowCount(), 100, kWaitMs);
    auto* idle =
        m_window->findChild<QToolButton*>(QStringLiteral("count%1").arg(int(StationLook::Idle)));
    // Counted from the model, since earlier slots have changed some states since initTestCase.
    int free = 0;
    for (int i = 0; i < m_window->model().rowCount(); ++i)
        free += m_window->model().lookAt(i) == StationLook::Idle;
    QTRY_COMPARE(idle->text(), QStringLiteral("Libre %1").arg(free));
    // A click filters to the idle stations; a second click shows all 100 again.
    idle->click();
    QCOMPARE(m_window->shown().rowCount(), free);
    idle->click();
    QCOMPARE(m_window->shown().rowCount(), 100);
    auto* name = m_window->findChild<QLineEdit*>(QStringLiteral("nameFilter"));
    // Lower case still matches: PC-090 to PC-099 make 10, while PC-009 does not contain "pc-09".
    name->setText(QStringLiteral("pc-09"));
    QCOMPARE(m_window->shown().rowCount(), 10);
    name->clear();
    QCOMPARE(m_window->shown().rowCount(), 100);
}

QTEST_MAIN(TestConsoleWindow)
#include "TestConsoleWindow.moc"
