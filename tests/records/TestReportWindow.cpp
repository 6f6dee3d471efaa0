// The report window on a real display: its filters, its totals, the CSV file
// it writes, its settings, and how the main window opens it. Runs with
// TZ=Europe/Madrid; the fake wall clock says 2025-12-10 10:00 UTC.
#include "CountdownDriver.h"
#include "RecordsTestSupport.h"
#include "records/RecordKeeper.h"
#include "records/SqliteRecordStore.h"
#include "report/ProgramRecords.h"
#include "report/ReportModel.h"
#include "report/ReportWindow.h"
#include "report/StationTotalsModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>

#include <optional>

namespace {

// The fake wall clock's instant in milliseconds since the epoch. Madrid is one hour ahead of UTC
// in December, so this is 11:00 on the 10th there, the time the Start column and the CSV show.
constexpr std::int64_t kTen = 1'765'360'800'000LL; // 2025-12-10 10:00 UTC, 11:00 in Madrid
// One hour in milliseconds. The sessions below start whole hours apart from kTen.
constexpr std::int64_t kHour = 3'600'000;

// Builds one stored session. n becomes the last zero-padded group of the id, so n = 4 gives an id
// ending in 000000000004. minutes only sets how long after its start the session was last seen.
SessionRecord session(int n, const QString& station, std::int64_t start, int minutes, int rate,
                      int cost, EndReason reason)
{
    SessionRecord r;
    r.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    r.station = station;
    r.startedAtMs = start;
    r.plannedSeconds = 3600;
    r.ratePerHour = rate;
    r.cost = cost;
    r.endReason = reason;
    // The last sighting is start plus minutes, so session 3 (45 minutes from kTen) was last seen
    // at 11:45 in Madrid, the End shown for row 0.
    r.lastSeenAtMs = start + minutes * 60'000LL;
    // A running session keeps no end, which is why the report's End cell and the CSV's Fin field
    // are empty for session 6.
    if (reason != EndReason::Running)
        r.endedAtMs = r.lastSeenAtMs;
    return r;
}

// Two days of a small café.
const std::vector<SessionRecord>& sessions()
{
    // Sessions 1 and 2 fall on the 9th and sessions 3 to 6 on the 10th. The station with a comma
    // and quotes exercises the CSV quoting, and session 6 is left running.
    static const std::vector<SessionRecord> all = {
        session(1, "Puesto 1", kTen - 24 * kHour, 60, 500, 500, EndReason::TimeUp),
        session(2, "Puesto 2", kTen - 22 * kHour, 30, 1000, 500, EndReason::Stopped),
        session(3, "Puesto 1", kTen, 45, 500, 375, EndReason::TimeUp),
        session(4, "Caja, \"sala\"", kTen + kHour, 20, 1000, 333, EndReason::Interrupted),
        session(5, "Puesto 2", kTen + 2 * kHour, 90, 800, 1200, EndReason::Closed),
        session(6, "Puesto 1", kTen + 3 * kHour, 5, 500, 42, EndReason::Running),
    };
    return all;
}

// Reads a cell as the table displays it, so the comparisons below depend on the Spanish locale set
// in initTestCase.
QString cell(const ReportModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

} // namespace

class TestReportWindow final : public QObject
{
    Q_OBJECT

private:
    // The temporary directory that init points XDG_DATA_HOME at, so each test function starts with
    // a new records file that cleanup removes.
    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<LurnFixture> fx;
    std::unique_ptr<ReportWindow> report;

    // Finds a report widget by its object name and returns null when none has that name; the chart
    // check relies on that null.
    template <typename T> T* child(const char* name)
    {
        return report->findChild<T*>(QLatin1String(name));
    }

    // The summary line under the table. It dereferences without a null check, so the window must
    // have a widget named totalsLabel.
    QString totals() { return child<QLabel>("totalsLabel")->text(); }

    // Waits for the load a change of the filter asked for.
    bool loaded(QSignalSpy& spy) { return spy.wait(10000); }

private slots:
    // The Spanish locale gives the day/month/year dates and the decimal comma in "61,5 %".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    // Each test function starts from a store holding the six sessions. The store is opened and
    // closed here, before any window reads it.
    void init()
    {
        data = std::make_unique<QTemporaryDir>();
        // This must come before the fixture and recordsDirectory() so that both find the records
        // under the temporary directory.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
        fx = std::make_unique<LurnFixture>();
        SqliteRecordStore store(recordsDirectory() + "/records.sqlite");
        StoreProblem problem;
        QVERIFY(store.open(problem));
        QVERIFY(store.save(sessions(), problem));
    }

    // Tears down in the reverse order of creation: the window first, then the fixture, then the
    // directory they used.
    void cleanup()
    {
        report.reset();
        fx.reset();
        data.reset();
    }

    void filtersTotalsAndCsv()
    {
        report = std::make_unique<ReportWindow>(nullptr);
        QSignalSpy shown(report.get(), &ReportWindow::shown);
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report.get()));
        QVERIFY(shown.count() > 0 || loaded(shown));

        // Today, every station: the 10th in Madrid.
        const ReportModel& model = report->model();
        // The default filter is today with every station. Rows are ordered by start: sessions 3,
        // 4, 5 and 6.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(cell(model, 0, ReportModel::Station), QStringLiteral("Puesto 1"));
        QCOMPARE(cell(model, 0, ReportModel::Start), QStringLiteral("10/12/25 11:00"));
        QCOMPARE(cell(model, 0, ReportModel::End), QStringLiteral("10/12/25 11:45"));
        QCOMPARE(cell(model, 0, ReportModel::Minutes), QStringLiteral("45"));
        QCOMPARE(cell(model, 2, ReportModel::Cost), QStringLiteral("1200"));
        QCOMPARE(cell(model, 1, ReportModel::Reason), QStringLiteral("Interrumpida"));
        // Row 3 is session 6, which is still running and so has no end.
        QCOMPARE(cell(model, 3, ReportModel::End), QString());
        QCOMPARE(cell(model, 3, ReportModel::Reason), QStringLiteral("En curso"));
        // 45 + 20 + 90 + 5 = 160 minutes and 375 + 333 + 1200 + 42 = 1950. The running session
        // counts in both sums.
        QCOMPARE(totals(), QStringLiteral("Total: 4 sesiones, 160 minutos, importe 1950."));
        // Each station's in "Por puesto", in their natural order.
        const StationTotalsModel& each = report->stationTotals();
        // One row each for Caja, Puesto 1 and Puesto 2, with the quoted name sorting first.
        QCOMPARE(each.rowCount(), 3);
        const auto total = [&each](int row, int column) {
            return each.data(each.index(row, column), Qt::DisplayRole).toString();
        };
        QCOMPARE(total(0, StationTotalsModel::Station), QStringLiteral("Caja, \"sala\""));
        QCOMPARE(total(0, StationTotalsModel::Cost), QStringLiteral("333"));
        QCOMPARE(total(1, StationTotalsModel::Station), QStringLiteral("Puesto 1"));
        QCOMPARE(total(1, StationTotalsModel::Sessions), QStringLiteral("2"));
        QCOMPARE(total(1, StationTotalsModel::Minutes), QStringLiteral("50"));
        // Puesto 1 sums sessions 3 and 6: 375 + 42 = 417 over 45 + 5 = 50 minutes.
        QCOMPARE(total(1, StationTotalsModel::Cost), QStringLiteral("417"));
        QCOMPARE(total(2, StationTotalsModel::Cost), QStringLiteral("1200"));
        // Puesto 2's share is 1200 / 1950 = 61.54 %, shown with one decimal and the Spanish
        // decimal comma.
        QCOMPARE(total(2, StationTotalsModel::Share), QStringLiteral("61,5 %"));
        auto* station = child<QComboBox>("stationFilter");
        QCOMPARE(station->count(), 4);
        QCOMPARE(station->itemText(0), QStringLiteral("Todos"));

        // One station.
        shown.clear();
        // Each filter change starts a new load. shown was cleared first, so loaded() waits for
        // this load's signal and not an earlier one.
        station->setCurrentIndex(station->findText("Puesto 1"));
        QVERIFY(loaded(shown));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(totals(), QStringLiteral("Total: 2 sesiones, 50 minutos, importe 417."));

        // From the day before.
        shown.clear();
        child<QDateEdit>("fromDate")->setDate(QDate(2025, 12, 9));
        QVERIFY(loaded(shown));
        // From the 9th with Puesto 1 still chosen, the rows are sessions 1, 3 and 6.
        QCOMPARE(model.rowCount(), 3);
        shown.clear();
        station->setCurrentIndex(0);
        QVERIFY(loaded(shown));
        // Every station over both days. 250 minutes is the 60 + 30 of the 9th plus 160, and 2950
        // is 500 + 500 plus 1950.
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(totals(), QStringLiteral("Total: 6 sesiones, 250 minutos, importe 2950."));
        QCOMPARE(report->stationTotals().rowCount(), 3);

        // "Exportar CSV…", as the owner does it: the file dialog, a name, Enter.
        const QString path = data->filePath("caja.csv");
        QSignalSpy exported(report.get(), &ReportWindow::exported);
        // The file dialog is modal, so its answer is set up before the click that opens it. The
        // handler names the file and accepts it as Enter would.
        onNextModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(child<QPushButton>("exportButton"), Qt::LeftButton);
        // The export may already have finished before the wait, so a signal already caught is
        // accepted.
        QVERIFY(exported.count() > 0 || exported.wait(10000));
        QCOMPARE(exported.front().at(2).toString(), QString());
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Times are written in Madrid local time to the second. The running session's end field is
        // empty, the station with a comma is quoted with its quotes doubled, and each line ends in
        // CRLF.
        QCOMPARE(csv.readAll(),
                 QByteArray("\xEF\xBB\xBF"
                            "Puesto,Inicio,Fin,Minutos,Tarifa por hora,Importe,Final\r\n"
                            "Puesto 1,2025-12-09 11:00:00,2025-12-09 12:00:00,60,500,500,"
                            "Tiempo agotado\r\n"
                            "Puesto 2,2025-12-09 13:00:00,2025-12-09 13:30:00,30,1000,500,"
                            "Parada\r\n"
                            "Puesto 1,2025-12-10 11:00:00,2025-12-10 11:45:00,45,500,375,"
                            "Tiempo agotado\r\n"
                            "\"Caja, \"\"sala\"\"\",2025-12-10 12:00:00,2025-12-10 12:20:00,"
                            "20,1000,333,Interrumpida\r\n"
                            "Puesto 2,2025-12-10 13:00:00,2025-12-10 14:30:00,90,800,1200,"
                            "Programa cerrado\r\n"
                            "Puesto 1,2025-12-10 14:00:00,,5,500,42,En curso\r\n"));

        // The origin line names the SQLite file the report read.
        QVERIFY(
            child<QLabel>("originLabel")->text().contains(recordsDirectory() + "/records.sqlite"));
        // The chart came from its module, not the line that stands in for it.
        QVERIFY2(!child<QLabel>("chartMissing"),
                 qPrintable(child<QLabel>("chartMissing") ? child<QLabel>("chartMissing")->text()
                                                          : QString()));
        QVERIFY(child<QWidget>("takingsChart"));
        // Looked at by a person: the screenshot is kept beside the test.
        report->resize(960, 720);
        // The short wait lets the resize be laid out and painted before grab().
        QTest::qWait(200);
        // The image is saved in the working directory; the check only requires the save to
        // succeed.
        QVERIFY(report->grab().save(QDir::current().filePath("report-window.png")));
    }

    // Records a station's account can have forged (or a hand-edited file
    // holds): costs whose sum overflows 64 bits, a negative one, an end years
    // away. Each is shown as doubtful and none counts in a total.
    void doubtfulRecordsAreMarkedAndLeftOut()
    {
        {
            SqliteRecordStore store(recordsDirectory() + "/records.sqlite");
            StoreProblem problem;
            QVERIFY(store.open(problem));
            std::vector<SessionRecord> forged = {
                session(7, "Puesto 1", kTen + 4 * kHour, 10, 500, 0, EndReason::TimeUp),
                session(8, "Puesto 1", kTen + 5 * kHour, 10, 500, 0, EndReason::TimeUp),
                session(9, "Puesto 2", kTen + 6 * kHour, 10, 800, -50000, EndReason::Stopped),
                session(10, "Puesto 2", kTen + 7 * kHour, 10, 800, 80, EndReason::Stopped),
            };
            // INT64_MAX and INT64_MAX - 1 each fit in a cost, but adding either to any positive
            // total overflows.
            forged[0].cost = INT64_MAX;
            forged[1].cost = INT64_MAX - 1;
            // Session 10's end is moved 400 days past kTen, while its last sighting stays 10
            // minutes after its start.
            forged[3].endedAtMs = kTen + 400LL * 24 * kHour;
            QVERIFY(store.save(forged, problem));
        }
        report = std::make_unique<ReportWindow>(nullptr);
        QSignalSpy shown(report.get(), &ReportWindow::shown);
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report.get()));
        QVERIFY(shown.count() > 0 || loaded(shown));
        const ReportModel& model = report->model();
        // The four sessions of the 10th plus the four added ones, which start 4 to 7 hours after
        // kTen and so fall on the same day.
        QCOMPARE(model.rowCount(), 8);
        // The totals are exactly those without the added records. Even session 10, whose cost of
        // 80 is plausible, is left out because its end is doubtful.
        QCOMPARE(totals(), QStringLiteral("Total: 8 sesiones, 160 minutos, importe 1950. 4 con "
                                          "datos dudosos, sin sumar."));
        int doubtful = 0;
        // Counts the rows whose Reason carries the doubtful mark and requires each such row's
        // tooltip to say that a value was out of range.
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!cell(model, row, ReportModel::Reason).endsWith(QStringLiteral("(dudoso)")))
                continue;
            ++doubtful;
            const QModelIndex reason = model.index(row, ReportModel::Reason);
            QVERIFY(
                reason.data(Qt::ToolTipRole).toString().contains(QStringLiteral("fuera de rango")));
        }
        QCOMPARE(doubtful, 4);
        // Row 4 is session 7, the first added record; its cost cell shows the mark in place of the
        // huge number.
        QCOMPARE(cell(model, 4, ReportModel::Cost), QStringLiteral("dudoso"));
        QCOMPARE(cell(model, 7, ReportModel::End), QStringLiteral("dudoso"));
        // Row 7 is session 10. Only its doubtful field is replaced, and its cost is still shown.
        QCOMPARE(cell(model, 7, ReportModel::Cost), QStringLiteral("80"));
    }

    void settingsKeptInLurnConf()
    {
        report = std::make_unique<ReportWindow>(nullptr);
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report.get()));
        auto* note = child<QLabel>("settingsNote");
        auto* server = child<QLineEdit>("serverEdit");
        // This station name reaches the file only through the later, successful save.
        child<QLineEdit>("stationEdit")->setText("Puesto 7");

        // An address that does not parse is said at once and not kept.
        server->setText("caja.local/cafe");
        // Saving an address that does not parse shows the expected form in the note and writes
        // nothing.
        QTest::mouseClick(child<QPushButton>("saveButton"), Qt::LeftButton);
        QVERIFY(note->text().contains("postgresql://"));
        // The test button gives the same note for that address.
        QTest::mouseClick(child<QPushButton>("testButton"), Qt::LeftButton);
        QVERIFY(note->text().contains("postgresql://"));
        QSettings conf(fx->settingsFile(), QSettings::IniFormat);
        // No server key was written, so the bad address never reached the file.
        QVERIFY(!conf.contains("Registro/Servidor"));

        // A server nobody answers on: said in seconds, not a hang.
        server->setText("postgresql://lurn@/cafe?host=/nonexistent");
        // The host is a socket directory that does not exist, so the connection must fail; the
        // note is allowed up to 10 s to say so.
        QTest::mouseClick(child<QPushButton>("testButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(note->text().contains("No se puede conectar"), 10000);

        QSignalSpy saved(report.get(), &ReportWindow::settingsSaved);
        QTest::mouseClick(child<QPushButton>("saveButton"), Qt::LeftButton);
        // One save gives one signal, and the address that could not connect is still kept.
        QCOMPARE(saved.count(), 1);
        // conf was created before the save, so sync() rereads what the window wrote.
        conf.sync();
        QCOMPARE(conf.value("Registro/Puesto").toString(), QStringLiteral("Puesto 7"));
        QCOMPARE(conf.value("Registro/Servidor").toString(),
                 QStringLiteral("postgresql://lurn@/cafe?host=/nonexistent"));
        // The report falls back to this computer's records, and says why.
        QTRY_VERIFY(child<QLabel>("originLabel")->text().contains("No se puede conectar"));
        QVERIFY(child<QLabel>("originLabel")->text().contains("solo los registros de este"));
        // The fallback shows this computer's four sessions of today.
        QCOMPARE(report->model().rowCount(), 4);
    }

    void recordsSetAsideShown_data()
    {
        // Runs the test once with a RecordKeeper, as inside the program, and once with none, as
        // the report run alone.
        QTest::addColumn<bool>("inTheProgram");
        QTest::newRow("in the program") << true;
        QTest::newRow("the report alone") << false;
    }

    // Records set aside are counted and named with their reason, by the
    // program's keeper and by the report alone on the owner's desk.
    void recordsSetAsideShown()
    {
        QFETCH(bool, inTheProgram);
        const QString path = recordsDirectory() + "/records.sqlite";
        {
            // The row is put straight into the file's set_aside table. The editor closes at the
            // end of the block, so the window reads a finished write.
            FileEditor file(path);
            QCOMPARE(file.exec("INSERT INTO set_aside (id, revision, reason, at) VALUES"
                               " ('no-es-un-uuid', 1, 'invalid input syntax for type uuid',"
                               " '2025-12-10T10:00:00.000Z')"),
                     QString());
        }
        std::optional<RecordKeeper> keeper;
        // The keeper uses the same records directory and an empty server string.
        if (inTheProgram)
            keeper.emplace(recordsDirectory(), QString());
        // Passing null tells the window it has no keeper, so it must find the records file on its
        // own.
        report = std::make_unique<ReportWindow>(keeper ? &*keeper : nullptr);
        report->show();
        // The label is filled after an asynchronous load, so it is polled; a failure prints what
        // the label said.
        QTRY_VERIFY2(child<QLabel>("originLabel")
                         ->text()
                         .contains("1 registros apartados: no-es-un-uuid (invalid input syntax"
                                   " for type uuid)"),
                     qPrintable(child<QLabel>("originLabel")->text()));
        // The window holds a pointer to the keeper, so it is destroyed here, before the keeper
        // goes out of scope at the end of the function.
        report.reset();
    }

    // The main window's button and Ctrl+R open it; the lock closes it.
    void openedFromTheMainWindow()
    {
        // The button keeps clear of every other control and label, and out
        // of the tab order.
        const QRect button = fmFer->reportButton->geometry();
        // The button must lie wholly inside the main window.
        QVERIFY(fmFer->rect().contains(button));
        QCOMPARE(fmFer->reportButton->focusPolicy(), Qt::NoFocus);
        // Only direct children are compared, and hidden ones are skipped; a failure names the
        // widget that overlaps the button.
        for (QWidget* w : fmFer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != fmFer->reportButton && !w->isHidden())
                QVERIFY2(!w->geometry().intersects(button), qPrintable(w->objectName()));

        // Attached to the main window, it opens the report on Ctrl+R and on the button and keeps
        // the window it made.
        ProgramRecords records(*fmFer);
        CountdownDriver d{*fx};
        ModalAnswerer answers;
        // A day-long interval keeps the real timer from ticking. The driver moves the countdown
        // with the fake clock instead.
        fmFer->Timer1->setInterval(24 * 3600 * 1000);
        fmFer->edClave->setText("abc");
        fmFer->edRepetirClave->setText("abc");
        fmFer->show();
        fmFer->activateWindow();
        // Ctrl+R is sent to the main window, so that window must be the active one.
        QVERIFY(QTest::qWaitForWindowActive(fmFer));

        QTest::keyClick(fmFer, Qt::Key_R, Qt::ControlModifier);
        // The report window is made on the first request, so the pointer is checked before
        // isVisible().
        QTRY_VERIFY(records.reportWindow() && records.reportWindow()->isVisible());
        records.reportWindow()->close();
        // After the window is closed, the button must show it again.
        QTest::mouseClick(fmFer->reportButton, Qt::LeftButton);
        QTRY_VERIFY(records.reportWindow()->isVisible());

        // A 30-minute countdown, whose start shows the lock.
        d.setFields("0", "30", "0", "0");
        bool hidden = false;
        // The callback runs while the lock is up. The report must already be hidden, and neither
        // the shortcut's signal nor a direct openReport may show it again.
        d.press(fmFer->bbIniciar, [&] {
            hidden = !records.reportWindow()->isVisible();
            emit fmFer->reportRequested(); // as if Ctrl+R reached it while locked
            records.openReport();
            hidden = hidden && !records.reportWindow()->isVisible();
        });
        QVERIFY(d.lockShown);
        QVERIFY(hidden);
        // Stops the countdown so the lock ends before the test function returns.
        d.press(fmFer->bbParar);
    }
};

QTEST_MAIN(TestReportWindow)
#include "TestReportWindow.moc"
