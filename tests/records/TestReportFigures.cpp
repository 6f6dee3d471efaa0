// What the report shows, without a display: numbers, dates and month names in
// each of Lurn's languages, the chart's bars with the top stations and
// "otros", and the totals per station. Runs with TZ=Europe/Madrid.
#include "language/Language.h"
#include "report/ReportData.h"
#include "report/ReportFigures.h"

#include <QtTest>

#include <numeric>

namespace {

// A report of `stations` stations over the days from..to, where station s
// took takings(s, day) on each day.
template <typename Takings>
ReportContent content(const QDate& from, const QDate& to, int stations, Takings takings)
{
    ReportContent c;
    c.request = {from, to, QString()};
    // Both ends count as days, so 2026-12-01 to 2026-12-12 gives a daysTo of 11 and 12 days.
    c.days = int(from.daysTo(to)) + 1;
    for (int s = 0; s < stations; ++s) {
        // Names run from 1, so s = 99 becomes PC100, the station the chart tests expect to take
        // the most.
        c.stations << QStringLiteral("PC%1").arg(s + 1);
        // One slot per day starts at zero and is filled by takings(s, d), so byDay is indexed
        // [station][day] and each row has c.days entries.
        std::vector<std::int64_t> days(std::size_t(c.days), 0);
        for (int d = 0; d < c.days; ++d)
            days[std::size_t(d)] = takings(s, d);
        // The int64 initial value makes std::accumulate add in int64; a plain 0 would make it add
        // in int.
        const std::int64_t sum = std::accumulate(days.begin(), days.end(), std::int64_t(0));
        c.stationCost.push_back(sum);
        // A station counts one session if it took anything. Its minutes are a tenth of its takings
        // under integer division, so 125 gives 12.
        c.stationSessions.push_back(sum > 0 ? 1 : 0);
        c.stationMinutes.push_back(sum / 10);
        c.byDay.push_back(std::move(days));
        // The whole-report cost and sessions are built from the same sums, so they always agree
        // with the per-station vectors.
        c.cost += sum;
        c.sessions += sum > 0 ? 1 : 0;
    }
    return c;
}

// Gathers series names in chart order, so one QCOMPARE checks both which stations are named and
// their order.
QStringList names(const TakingsChartData& d)
{
    QStringList out;
    for (const ChartSeries& s : d.series)
        out << s.name;
    return out;
}

} // namespace

// Each slot is a pure check on the report's figure functions. Locales come from
// localeFor(language). Translated words such as "otros" depend on the language set by useLanguage.
class TestReportFigures final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, and after each row of a data-driven test, so a row that switched
    // language does not carry it into the next one.
    void cleanup() { useLanguage(QStringLiteral("es")); }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("es millions") << "es" << 3431673LL << "3.431.673";
        QTest::newRow("en millions") << "en" << 3431673LL << "3,431,673";
        QTest::newRow("ca millions") << "ca" << 3431673LL << "3.431.673";
        QTest::newRow("es five digits") << "es" << 16759LL << "16.759";
        QTest::newRow("en five digits") << "en" << 16759LL << "16,759";
        // Spanish leaves four-digit numbers ungrouped, while Catalan and English group them: 1234
        // is "1234" in es but "1.234" in ca and "1,234" in en.
        QTest::newRow("es four digits keep together") << "es" << 1234LL << "1234";
        QTest::newRow("ca four digits") << "ca" << 1234LL << "1.234";
        QTest::newRow("en four digits") << "en" << 1234LL << "1,234";
        QTest::newRow("es three digits") << "es" << 999LL << "999";
        QTest::newRow("es zero") << "es" << 0LL << "0";
        QTest::newRow("es negative") << "es" << -1234567LL << "-1.234.567";
        // The int64 extremes show the whole range is written with separators, including INT64_MIN,
        // whose magnitude has no positive int64 counterpart.
        QTest::newRow("en largest") << "en" << qlonglong(INT64_MAX) << "9,223,372,036,854,775,807";
        QTest::newRow("es smallest")
            << "es" << qlonglong(INT64_MIN) << "-9.223.372.036.854.775.808";
    }

    void wholeNumbers()
    {
        QFETCH(QString, language);
        QFETCH(qlonglong, value);
        QFETCH(QString, text);
        // Takes the locale directly rather than the current language, so these rows need no
        // useLanguage.
        QCOMPARE(wholeNumberText(localeFor(language), value), text);
    }

    void datesAndMonths_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstOfDecember");
        QTest::addColumn<QStringList>("months");
        // Short dates are day/month/two-digit year in es and ca, and month/day/year in en.
        QTest::newRow("es") << "es"
                            << "1/12/26"
                            << QStringList{"enero",      "febrero", "marzo",     "abril",
                                           "mayo",       "junio",   "julio",     "agosto",
                                           "septiembre", "octubre", "noviembre", "diciembre"};
        QTest::newRow("en") << "en"
                            << "12/1/26"
                            << QStringList{"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
        QTest::newRow("ca") << "ca"
                            << "1/12/26"
                            << QStringList{"gener",    "febrer",  "març",     "abril",
                                           "maig",     "juny",    "juliol",   "agost",
                                           "setembre", "octubre", "novembre", "desembre"};
    }

    void datesAndMonths()
    {
        QFETCH(QString, language);
        QFETCH(QString, firstOfDecember);
        QFETCH(QStringList, months);
        const QLocale locale = localeFor(language);
        // 1 December is chosen because day and month swap between orders: "1/12/26" day-first
        // against "12/1/26" month-first.
        QCOMPARE(shortDateText(locale, QDate(2026, 12, 1)), firstOfDecember);
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(monthText(locale, m), months.at(m - 1));

        // A year's chart: a bar a month, each named whole, December (under
        // way) included.
        const ReportContent year = content(QDate(2026, 1, 1), QDate(2026, 12, 12), 3,
                                           [](int s, int d) { return (s + 1) * 10 + d % 7; });
        // A range inside one year is drawn by month. Labels are bare month names, and the year
        // goes to the axis title. Takings of (s+1)*10 + d%7 are never zero, so every month, the
        // unfinished December included, has a bar.
        const TakingsChartData bars = takingsChartData(year, locale);
        QVERIFY(bars.byMonth);
        QCOMPARE(bars.labels, months);
        QCOMPARE(bars.axisTitle, QStringLiteral("2026"));
    }

    // A month of a hundred stations: the eight that took most, each in a
    // series, and the other 92 summed as one; every bar's total is kept.
    void hundredStationsShowTheTopAndOthers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("others");
        QTest::addColumn<QString>("month");
        QTest::newRow("es") << "es"
                            << "otros"
                            << "diciembre 2026";
        QTest::newRow("en") << "en"
                            << "others"
                            << "December 2026";
        QTest::newRow("ca") << "ca"
                            << "altres"
                            << "desembre 2026";
    }

    void hundredStationsShowTheTopAndOthers()
    {
        QFETCH(QString, language);
        QFETCH(QString, others);
        QFETCH(QString, month);
        // The "others" series name is a translation of the current language, not something the
        // locale provides, so the language is set as well as passed.
        useLanguage(language);
        // PC100 takes most, PC99 next…; the last day is today, whose takings
        // come from the last stations only.
        const ReportContent month12 =
            content(QDate(2026, 12, 1), QDate(2026, 12, 12), 100, [](int s, int d) {
                // On days 0..10, station s takes 3s + d, so PC100 (s = 99) leads and PC93 is
                // eighth. On day 11, only s >= 90 take 3000 + s, giving a bar of 30000 + 945 =
                // 30945, against at most 14850 + 1000 = 15850 on earlier days.
                return d == 11 ? (s >= 90 ? 3000 + s : 0) : std::int64_t(s) * 3 + d;
            });
        const TakingsChartData d = takingsChartData(month12, localeFor(language));
        QVERIFY(!d.byMonth);
        // One month gives day numbers as labels, "1" to "12". The month's name goes to the axis
        // title instead.
        QCOMPARE(d.labels.size(), 12);
        QCOMPARE(d.labels.front(), QStringLiteral("1"));
        QCOMPARE(d.labels.back(), QStringLiteral("12"));
        QCOMPARE(d.axisTitle, month);
        // Ranking is by takings over the whole range. PC100 totals 11*297 + 55 + 3099 = 6421. The
        // remaining 92 stations are summed into the last series.
        QCOMPARE(names(d), QStringList({"PC100", "PC99", "PC98", "PC97", "PC96", "PC95", "PC94",
                                        "PC93", others}));
        QVERIFY(d.series.back().others);
        // For each bar, the drawn series, "others" included, must add up to every station's
        // takings that day, and totals must hold the same figure, so summing stations loses
        // nothing.
        for (std::size_t bar = 0; bar < 12; ++bar) {
            std::int64_t drawn = 0, all = 0;
            for (const ChartSeries& s : d.series)
                drawn += s.values[bar];
            for (const auto& station : month12.byDay)
                all += station[bar];
            QCOMPARE(drawn, all);
            QCOMPARE(d.totals[bar], all);
        }
        // Today's bar stands, and is the highest.
        QCOMPARE(d.highest, d.totals.back());
        QVERIFY(d.totals.back() > 0);
        QVERIFY(d.emptyText.isEmpty());
        // Ticks start at zero and reach at least the tallest bar. There is one label per tick,
        // written as wholeNumberText writes it in that locale.
        QCOMPARE(d.ticks.front(), 0);
        QVERIFY(d.ticks.back() >= d.highest);
        QCOMPARE(d.tickLabels.size(), qsizetype(d.ticks.size()));
        QCOMPARE(d.tickLabels.back(), wholeNumberText(localeFor(language), d.ticks.back()));

        // A narrow chart names fewer; one more than the top is named, not summed.
        QCOMPARE(names(takingsChartData(month12, localeFor(language), 3)).size(), 4);
        // With nine stations, the default call, which named eight above, would leave one station
        // alone in "others". That station is named instead, and no "others" series appears.
        const ReportContent nine =
            content(QDate(2026, 12, 1), QDate(2026, 12, 1), 9, [](int s, int) { return s + 1; });
        const TakingsChartData all = takingsChartData(nine, localeFor(language));
        QCOMPARE(all.series.size(), std::size_t(9));
        QVERIFY(!all.series.back().others);
        // A station without takings is no series.
        const ReportContent some = content(QDate(2026, 12, 1), QDate(2026, 12, 1), 4,
                                           [](int s, int) { return s % 2 ? 50 : 0; });
        QCOMPARE(names(takingsChartData(some, localeFor(language))), QStringList({"PC2", "PC4"}));
    }

    // Nothing to draw: said in words, in place of an axis of zeros.
    void anEmptyChartSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("freeSessions");
        QTest::addColumn<QString>("text");
        // One day reads "el <date>" and a range reads "del … al"; sessions that earned nothing get
        // their own sentence. Catalan puts the date after a colon.
        QTest::newRow("es one day") << "es" << 1 << false << "No hay sesiones el 12/12/26.";
        QTest::newRow("es a range")
            << "es" << 12 << false << "No hay sesiones del 1/12/26 al 12/12/26.";
        QTest::newRow("es sessions without takings")
            << "es" << 1 << true << "Hay sesiones el 12/12/26, pero ninguna con importe.";
        QTest::newRow("en one day") << "en" << 1 << false << "No sessions on 12/12/26.";
        QTest::newRow("en a range")
            << "en" << 12 << false << "No sessions from 12/1/26 to 12/12/26.";
        QTest::newRow("ca one day") << "ca" << 1 << false << "No hi ha sessions: 12/12/26.";
        QTest::newRow("ca a range")
            << "ca" << 12 << false << "No hi ha sessions: 1/12/26 – 12/12/26.";
    }

    void anEmptyChartSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(int, days);
        QFETCH(bool, freeSessions);
        QFETCH(QString, text);
        useLanguage(language);
        ReportContent c =
            content(QDate(2026, 12, 13 - days), QDate(2026, 12, 12), 2, [](int, int) { return 0; });
        if (freeSessions)
            c.sessions = 2;
        const TakingsChartData d = takingsChartData(c, localeFor(language));
        QCOMPARE(d.emptyText, text);
        QVERIFY(d.series.empty());
    }

    // A range of days across two months names its bars once each.
    void dayLabelsAcrossMonthsAreUnique()
    {
        const QLocale es = localeFor(QStringLiteral("es"));
        const ReportContent c =
            content(QDate(2026, 11, 20), QDate(2026, 12, 20), 1, [](int, int d) { return d; });
        const TakingsChartData d = takingsChartData(c, es);
        QVERIFY(!d.byMonth);
        QCOMPARE(d.labels.size(), 31);
        QCOMPARE(d.labels.front(), QStringLiteral("20"));
        QCOMPARE(d.labels.back(), QStringLiteral("20 dic"));
        // A set of 31 distinct labels proves that no two bars share a name.
        QCOMPARE(QSet<QString>(d.labels.begin(), d.labels.end()).size(), 31);
        // When two months fall in one year, the title names both and gives the year once.
        QCOMPARE(d.axisTitle, QStringLiteral("noviembre – diciembre 2026"));
        // Over two years, a month's name carries its year.
        const ReportContent years =
            content(QDate(2025, 1, 1), QDate(2026, 12, 12), 1, [](int, int d) { return d % 5; });
        const TakingsChartData y = takingsChartData(years, es);
        QCOMPARE(y.labels.size(), 24);
        QCOMPARE(y.labels.front(), QStringLiteral("enero 2025"));
        QCOMPARE(y.labels.back(), QStringLiteral("diciembre 2026"));
        QCOMPARE(y.axisTitle, QStringLiteral("2025 – 2026"));
    }

    void axisTicks_data()
    {
        QTest::addColumn<qlonglong>("highest");
        QTest::addColumn<std::vector<std::int64_t>>("ticks");
        QTest::newRow("nothing") << 0LL << std::vector<std::int64_t>{0};
        QTest::newRow("one") << 1LL << std::vector<std::int64_t>{0, 1};
        QTest::newRow("five") << 5LL << std::vector<std::int64_t>{0, 1, 2, 3, 4, 5};
        QTest::newRow("a hundred") << 100LL << std::vector<std::int64_t>{0, 20, 40, 60, 80, 100};
        // 16759 is covered by steps of 5000 up to 20000, and 3431673 by steps of a million up to
        // 4000000. Zero gives one tick, and 5 gives steps of 1.
        QTest::newRow("a day of a full room")
            << 16759LL << std::vector<std::int64_t>{0, 5000, 10000, 15000, 20000};
        QTest::newRow("a year") << 3431673LL
                                << std::vector<std::int64_t>{0, 1000000, 2000000, 3000000, 4000000};
    }

    void axisTicks()
    {
        QFETCH(qlonglong, highest);
        QFETCH(std::vector<std::int64_t>, ticks);
        // The slot axisTicks hides the free function inside this class, so :: reaches the one
        // under test.
        QCOMPARE(::axisTicks(highest), ticks);
    }

    void naturalOrder_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("2 before 10") << "PC2"
                                     << "PC10";
        QTest::newRow("10 before 100") << "PC10"
                                       << "PC100";
        QTest::newRow("99 before 100") << "PC99"
                                       << "PC100";
        QTest::newRow("case aside") << "pc2"
                                    << "PC3";
        // Digit runs compare as numbers, so leading zeros do not count: 007 is 7, which comes
        // before 10.
        QTest::newRow("zeros aside") << "PC-007"
                                     << "PC-10";
        QTest::newRow("letters") << "Caja"
                                 << "PC1";
        QTest::newRow("shorter first") << "PC"
                                       << "PC1";
    }

    void naturalOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // A sort comparator must be asymmetric and irreflexive, so the pair is checked both ways
        // and against itself.
        QVERIFY(naturalLess(first, second));
        QVERIFY(!naturalLess(second, first));
        QVERIFY(!naturalLess(first, first));
    }

    void stationTotalsSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        // Columns travel as int through the test data and are turned back into StationColumn
        // before sorting.
        const auto column = [](StationColumn c) { return int(c); };
        QTest::newRow("by name") << column(StationColumn::Station) << false
                                 << QStringList{"PC1", "PC2", "PC10", "PC100"};
        QTest::newRow("by name, reversed")
            << column(StationColumn::Station) << true << QStringList{"PC100", "PC10", "PC2", "PC1"};
        QTest::newRow("by takings, most first, ties by name")
            << column(StationColumn::Cost) << true << QStringList{"PC2", "PC100", "PC1", "PC10"};
        QTest::newRow("by share as by takings")
            << column(StationColumn::Share) << false << QStringList{"PC1", "PC10", "PC100", "PC2"};
        QTest::newRow("by sessions") << column(StationColumn::Sessions) << false
                                     << QStringList{"PC100", "PC1", "PC2", "PC10"};
        QTest::newRow("by minutes")
            << column(StationColumn::Minutes) << true << QStringList{"PC10", "PC2", "PC1", "PC100"};
    }

    void stationTotalsSort()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        ReportContent c;
        // Stations are listed in plain string order. stationTotals returns them in natural order,
        // so PC2 comes second, with share 600 / 1100.
        c.stations = {"PC1", "PC10", "PC100", "PC2"};
        c.stationCost = {100, 100, 300, 600};
        c.stationSessions = {2, 9, 1, 3};
        c.stationMinutes = {50, 400, 10, 70};
        c.cost = 1100;
        std::vector<StationTotal> rows = stationTotals(c);
        QCOMPARE(rows.size(), std::size_t(4));
        QCOMPARE(rows[0].station, QStringLiteral("PC1"));
        QCOMPARE(rows[1].station, QStringLiteral("PC2"));
        QCOMPARE(rows[1].share, 600.0 / 1100.0);
        sortStationTotals(rows, StationColumn(column), descending);
        QStringList got;
        for (const StationTotal& t : rows)
            got << t.station;
        QCOMPARE(got, order);
    }

    // A legend names as many stations as it has rows for, "otros" in the last.
    void stationsFitTheLegend_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("stations");
        // One row goes to "others": three rows name two stations and two rows name one. Zero rows
        // still name one, and the count stops at kTopStations.
        QTest::newRow("no room still names one") << 0 << 1;
        QTest::newRow("two rows") << 2 << 1;
        QTest::newRow("three rows") << 3 << 2;
        QTest::newRow("nine rows") << 9 << kTopStations;
        QTest::newRow("room to spare") << 50 << kTopStations;
    }

    void stationsFitTheLegend()
    {
        QFETCH(int, rows);
        QFETCH(int, stations);
        QCOMPARE(stationsFitting(rows), stations);
    }
};

// Runs on a QCoreApplication, so these checks need no display.
QTEST_GUILESS_MAIN(TestReportFigures)
#include "TestReportFigures.moc"
