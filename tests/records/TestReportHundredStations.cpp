// The report of a café of a hundred stations, read from a private PostgreSQL
// server set up by the script (tests/with-postgres.sh), on a real display:
// December's first twelve days of sessions, today's still running. The window
// fits the screen it opens on (run at 1366x768, and at twice the scale), its
// chart's legend names every series it draws, "Por puesto" sorts, and the
// figures are written as each language writes them. Runs with
// TZ=Europe/Madrid; the wall clock says 2026-12-12 12:00 UTC.
#include "language/Language.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "records/RecordsSettings.h"
#include "remote/RemoteTestSupport.h"
#include "report/ReportFigures.h"
#include "report/ReportModel.h"
#include "report/ReportWindow.h"
#include "report/StationTotalsModel.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr std::int64_t kNoon = 1'797'076'800'000LL; // 2026-12-12 12:00 UTC, 13:00 in Madrid
constexpr int kWaitMs = 20000;

// The wall clock stands at noon of the 12th.
class StillClock final : public platform::Clock
{
public:
    DayFraction now() const override { return 0; }
    std::int64_t utcMs() const override { return kNoon; }
};

const char* const kDatabase = "report100";

// The scale and the screen the test runs on, for the screenshots' names:
// "scale2-683x384".
QString scale()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1-%2x%3")
        .arg(factor.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(factor))
        .arg(screen.width())
        .arg(screen.height());
}

} // namespace

class TestReportHundredStations final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    StillClock m_clock;
    std::unique_ptr<ReportWindow> m_report;
    qlonglong m_todayTakings = 0;
    qlonglong m_monthTakings = 0;

    template <typename T> T* child(const char* name)
    {
        return m_report->findChild<T*>(QLatin1String(name));
    }

    QString totals() { return child<QLabel>("totalsLabel")->text(); }

    // Opens the report in a language and waits for its first load.
    bool open(const QString& language)
    {
        useLanguage(language);
        m_report = std::make_unique<ReportWindow>(nullptr);
        QSignalSpy shown(m_report.get(), &ReportWindow::shown);
        m_report->show();
        if (!QTest::qWaitForWindowExposed(m_report.get()))
            return false;
        return shown.count() > 0 || shown.wait(kWaitMs);
    }

    bool click(const char* button)
    {
        QSignalSpy shown(m_report.get(), &ReportWindow::shown);
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        return shown.count() > 0 || shown.wait(kWaitMs);
    }

    // Every shown widget of the window lies on the screen it is on, and the
    // window's frame too.
    void checkOnScreen()
    {
        QScreen* screen = m_report->screen();
        const QRect room = screen->availableGeometry();
        QVERIFY2(room.contains(m_report->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(m_report->frameGeometry().x())
                                .arg(m_report->frameGeometry().y())
                                .arg(m_report->frameGeometry().width())
                                .arg(m_report->frameGeometry().height())
                                .arg(room.width())
                                .arg(room.height())));
        const QRect window(m_report->mapToGlobal(QPoint(0, 0)), m_report->size());
        for (QWidget* w : m_report->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || w->width() <= 0 || w->height() <= 0)
                continue;
            // Inside a scrolled page, what lies beyond the page scrolls into view.
            if (w->parentWidget() && w->parentWidget()->objectName() == "qt_scrollarea_viewport")
                continue;
            const QRect rect(w->mapToGlobal(QPoint(0, 0)), w->size());
            bool scrolled = false;
            for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
                scrolled = scrolled || up->objectName() == "qt_scrollarea_viewport";
            if (scrolled)
                continue;
            QVERIFY2(window.contains(rect) && room.contains(rect),
                     qPrintable(QStringLiteral("%1 (%2) at %3,%4 %5x%6")
                                    .arg(w->objectName(), w->metaObject()->className())
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height())));
        }
    }

    // The chart draws no more series than its legend names, all of them,
    // each whole and in sight.
    void checkLegend(int bars, qlonglong lastBar)
    {
        auto* legend = child<QWidget>("takingsLegend");
        QVERIFY(legend && legend->isVisible());
        QVERIFY(child<QWidget>("takingsChart")->rect().contains(legend->geometry()));
        // New rows are laid out in the event loop.
        const auto laidOut = [legend] {
            for (QLabel* name : legend->findChildren<QLabel*>(QStringLiteral("legendName")))
                if (!name->isVisible() || name->height() <= 0)
                    return false;
            return true;
        };
        QTRY_VERIFY(laidOut());
        // The chart as it is once laid out: a new size may have drawn it
        // anew, with other series, while the event loop ran.
        auto* view = child<QChartView>("takingsChartView");
        QVERIFY(view);
        QChart* chart = view->chart();
        const auto series = chart->series();
        QCOMPARE(series.size(), 1);
        auto* stack = qobject_cast<QStackedBarSeries*>(series.front());
        QVERIFY(stack);
        QVERIFY(stack->count() >= 2);
        QVERIFY2(stack->count() <= kTopStations + 1, qPrintable(QString::number(stack->count())));
        QCOMPARE(stack->barSets().back()->label(),
                 QCoreApplication::translate("ReportFigures", "otros"));
        QStringList named;
        for (QLabel* name : legend->findChildren<QLabel*>(QStringLiteral("legendName"))) {
            named << name->toolTip();
            const QRect inLegend(name->mapTo(legend, QPoint(0, 0)), name->size());
            QVERIFY2(name->isVisible() && legend->rect().contains(inLegend) &&
                         name->height() >= name->fontMetrics().height(),
                     qPrintable(name->toolTip()));
        }
        QStringList drawn;
        for (QBarSet* set : stack->barSets())
            drawn << set->label();
        QCOMPARE(named, drawn);
        QVERIFY(chart->plotArea().width() > 50 && chart->plotArea().height() > 30);
        // The last bar (today's, or this month's) stands.
        QCOMPARE(stack->barSets().front()->count(), bars);
        qreal last = 0;
        for (QBarSet* set : stack->barSets())
            last += set->at(bars - 1);
        QCOMPARE(qlonglong(last), lastBar);
        // And it is drawn: up the last bar the chart is neither blank nor a
        // pale grid line. (A stack of a hundred stations is a hundred slices
        // under a pixel each, which Qt Charts leaves undrawn: an empty column.)
        const QImage image = view->grab().toImage();
        for (const qreal part : {0.25, 0.5, 0.75}) {
            const QPoint at =
                view->mapFromScene(chart->mapToPosition(QPointF(bars - 1, last * part), stack));
            const QPoint pixel = (QPointF(at) * image.devicePixelRatio()).toPoint();
            QVERIFY(image.rect().contains(pixel));
            QVERIFY2(qGray(image.pixel(pixel)) < 200,
                     qPrintable(QStringLiteral("%1 at %2 of the bar")
                                    .arg(image.pixelColor(pixel).name())
                                    .arg(part)));
        }
    }

private slots:
    void initTestCase()
    {
        if (env("LURN_PG_HOST").isEmpty())
            QSKIP("needs tests/with-postgres.sh");
        QVERIFY(setUpCafeWithRoles(QString::fromLatin1(kDatabase)));
        Sql owner(QStringLiteral("postgres"), QString::fromLatin1(kDatabase));
        // The script's own two sessions are of another year.
        QVERIFY(!owner.value(QStringLiteral("DELETE FROM sessions")).startsWith("error"));
        // PC1 … PC100, two sessions a day each from the 1st; today's second
        // still running. Station s takes more the higher s, but today every
        // station took about the same: a hundred thin slices of one bar.
        const QString inserted = owner.value(QStringLiteral(
            "INSERT INTO sessions SELECT gen_random_uuid(), 'PC' || s,"
            " timestamptz '2026-12-01 08:00+00' + (d || ' days')::interval"
            "  + (k * 2 || ' hours')::interval + (s || ' minutes')::interval,"
            " CASE WHEN d = 11 AND k = 1 THEN NULL ELSE"
            "  timestamptz '2026-12-01 08:45+00' + (d || ' days')::interval"
            "  + (k * 2 || ' hours')::interval + (s || ' minutes')::interval END,"
            " 3600, 120, CASE WHEN d = 11 THEN 80 + k ELSE s * 10 + d + k END,"
            " CASE WHEN d = 11 AND k = 1 THEN 'running' ELSE 'time_up' END,"
            " timestamptz '2026-12-01 08:45+00' + (d || ' days')::interval"
            "  + (k * 2 || ' hours')::interval + (s || ' minutes')::interval"
            " FROM generate_series(1, 100) s, generate_series(0, 11) d, generate_series(0, 1) k"));
        QCOMPARE(inserted, QStringLiteral("2400"));
        m_todayTakings =
            owner
                .value(QStringLiteral(
                    "SELECT sum(cost) FROM sessions WHERE started_at >= '2026-12-12 00:00+01'"))
                .toLongLong();
        m_monthTakings = owner.value(QStringLiteral("SELECT sum(cost) FROM sessions")).toLongLong();
        QVERIFY(m_todayTakings > 0);

        // The owner's desk: Lurn.conf points at the server with the counter's role.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
        platform::SettingsStore store(QStringLiteral("Lurn"));
        RecordsSettings settings;
        settings.station = QStringLiteral("Caja");
        settings.server = uri(QStringLiteral("lurn_counter"), QString::fromLatin1(kDatabase));
        saveRecordsSettings(store, settings);
        store.close();
        platform::services().clock = &m_clock;
    }

    void cleanup() { m_report.reset(); }

    void cleanupTestCase()
    {
        platform::services().clock = nullptr;
        useLanguage(QStringLiteral("es"));
    }

    void fitsAndNamesEverySeries_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("es") << "es";
        QTest::newRow("en") << "en";
        QTest::newRow("ca") << "ca";
    }

    void fitsAndNamesEverySeries()
    {
        QFETCH(QString, language);
        QVERIFY(open(language));
        const QLocale locale = localeFor(language);
        QVERIFY2(totals().contains(wholeNumberText(locale, m_todayTakings)), qPrintable(totals()));
        QCOMPARE(m_report->model().rowCount(), 200);
        QCOMPARE(m_report->stationTotals().rowCount(), 100);
        checkOnScreen();
        if (QTest::currentTestFailed())
            return;

        // The month: twelve bars of the top stations and "otros".
        QVERIFY(click("monthButton"));
        QCOMPARE(m_report->model().rowCount(), 2400);
        QVERIFY2(totals().contains(wholeNumberText(locale, m_monthTakings)), qPrintable(totals()));
        QTRY_VERIFY(child<QChartView>("takingsChartView")->chart()->series().size() == 1);
        checkLegend(12, m_todayTakings);
        if (QTest::currentTestFailed())
            return;
        checkOnScreen();
        if (QTest::currentTestFailed())
            return;
        // Drawn on the screen before it is taken.
        QTest::qWait(200);
        const QString shot = QDir::current().filePath(
            QStringLiteral("report-100-%1-scale%2.png").arg(language, scale()));
        QVERIFY(m_report->screen()->grabWindow(0).save(shot));

        // The year: a bar a month, each named whole, December's too.
        QVERIFY(click("yearButton"));
        QTRY_VERIFY(child<QChartView>("takingsChartView")->chart()->series().size() == 1);
        checkLegend(12, m_monthTakings);
        if (QTest::currentTestFailed())
            return;
        const auto axes = child<QChartView>("takingsChartView")->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        QStringList months;
        for (int m = 1; m <= 12; ++m)
            months << monthText(locale, m);
        QCOMPARE(qobject_cast<QBarCategoryAxis*>(axes.front())->categories(), months);
        checkOnScreen();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(200);
        QVERIFY(m_report->screen()->grabWindow(0).save(QDir::current().filePath(
            QStringLiteral("report-100-%1-scale%2-year.png").arg(language, scale()))));
        QVERIFY(click("monthButton"));

        // Resized by hand to a third of its height: still every series named.
        m_report->resize(m_report->width(), m_report->minimumSizeHint().height());
        QTRY_VERIFY(child<QChartView>("takingsChartView")->chart()->series().size() == 1);
        QTest::qWait(100);
        checkLegend(12, m_todayTakings);
        if (QTest::currentTestFailed())
            return;
        checkOnScreen();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(200);
        QVERIFY(m_report->screen()->grabWindow(0).save(QDir::current().filePath(
            QStringLiteral("report-100-%1-scale%2-short.png").arg(language, scale()))));
    }

    // "Por puesto" sorts by a click on a header, stations in their natural
    // order, amounts as the locale writes them.
    void stationTotalsSort()
    {
        QVERIFY(open(QStringLiteral("es")));
        QVERIFY(click("monthButton"));
        auto* table = child<QTableView>("stationTotalsTable");
        const auto cell = [table](int row, int column) {
            return table->model()->index(row, column).data().toString();
        };
        QCOMPARE(cell(0, StationTotalsModel::Station), QStringLiteral("PC1"));
        QCOMPARE(cell(1, StationTotalsModel::Station), QStringLiteral("PC2"));
        QCOMPARE(cell(99, StationTotalsModel::Station), QStringLiteral("PC100"));
        // PC100: 22 sessions of 1000 + day + k, and today's 80 and 81.
        QCOMPARE(cell(99, StationTotalsModel::Cost), QStringLiteral("22.282"));
        QCOMPARE(cell(99, StationTotalsModel::Sessions), QStringLiteral("24"));
        QHeaderView* header = table->horizontalHeader();
        const int x = header->sectionViewportPosition(StationTotalsModel::Cost) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), int(StationTotalsModel::Cost));
        QCOMPARE(cell(0, StationTotalsModel::Station), QStringLiteral("PC100"));
        // The order stays when the range changes: today every station took
        // 161, and equal takings keep the stations' natural order.
        QVERIFY(click("todayButton"));
        QCOMPARE(header->sortIndicatorSection(), int(StationTotalsModel::Cost));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(cell(0, StationTotalsModel::Cost), QStringLiteral("161"));
        QCOMPARE(cell(0, StationTotalsModel::Station), QStringLiteral("PC1"));
    }

    // A day without sessions says so in the chart's place, not an axis of zeros.
    void anEmptyDaySaysSo()
    {
        QVERIFY(open(QStringLiteral("es")));
        QSignalSpy shown(m_report.get(), &ReportWindow::shown);
        m_report->setFilter(QDate(2026, 11, 1), QDate(2026, 11, 1));
        QVERIFY(shown.count() > 0 || shown.wait(kWaitMs));
        QChart* chart = child<QChartView>("takingsChartView")->chart();
        QCOMPARE(chart->title(), QStringLiteral("No hay sesiones el 1/11/26."));
        QVERIFY(chart->series().isEmpty());
        QVERIFY(chart->axes().isEmpty());
        QVERIFY(!child<QWidget>("takingsLegend")->isVisible());
    }

    // Alt and the underlined letter, on every labelled button and field, in
    // each language; no two alike in the window.
    void altKeys_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("es") << "es";
        QTest::newRow("en") << "en";
        QTest::newRow("ca") << "ca";
    }

    void altKeys()
    {
        QFETCH(QString, language);
        QVERIFY(open(language));
        QMap<QChar, QString> letters;
        const auto take = [&](const QString& text, const QString& what) {
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(what + ": " + text));
            const QChar letter = text.at(amp + 1).toLower();
            QVERIFY2(!letters.contains(letter),
                     qPrintable(QStringLiteral("%1 and %2 share Alt+%3")
                                    .arg(letters.value(letter), what, letter)));
            letters.insert(letter, what);
        };
        for (QPushButton* b : m_report->findChildren<QPushButton*>())
            if (!b->text().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")))
                take(b->text(), b->objectName());
        for (QLabel* l : m_report->findChildren<QLabel*>())
            if (l->buddy())
                take(l->text(), l->buddy()->objectName());
        auto* tabs = child<QTabWidget>("reportTabs");
        for (int i = 0; i < tabs->count(); ++i)
            take(tabs->tabText(i), QStringLiteral("tab %1").arg(i));

        // Alt+M is "Este mes" in Spanish; in any language, the month button's letter.
        const QString month = child<QPushButton>("monthButton")->text();
        const QChar m = month.at(month.indexOf(QLatin1Char('&')) + 1);
        QSignalSpy shown(m_report.get(), &ReportWindow::shown);
        m_report->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_report.get()));
        QTest::keyClick(m_report.get(), m.toLower().toLatin1(), Qt::AltModifier);
        QVERIFY(shown.count() > 0 || shown.wait(kWaitMs));
        QCOMPARE(m_report->model().rowCount(), 2400);
        const QString sessions = tabs->tabText(1);
        QTest::keyClick(m_report.get(),
                        sessions.at(sessions.indexOf(QLatin1Char('&')) + 1).toLower().toLatin1(),
                        Qt::AltModifier);
        QCOMPARE(tabs->currentIndex(), 1);
    }
};

QTEST_MAIN(TestReportHundredStations)
#include "TestReportHundredStations.moc"
