#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct ReportContent;

// What the report window shows, worked out without any widget: numbers and
// dates as the reader's locale writes them, the chart's bars and series, and
// the totals per station. Tested alone, in every language Lurn speaks.

// A whole number (an amount, a count) with the locale's thousands separator:
// "3.431.673" in Spanish and Catalan, "3,431,673" in English. Four digits
// keep together where the locale says so (Spanish "1234", Catalan "1.234").
// Qt 6.4 writes Spanish "3431.673": the groups are laid here, not by Qt.
QString wholeNumberText(const QLocale& locale, std::int64_t value);

// A day as the locale writes it short: "1/12/26" in Spanish and Catalan,
// "12/1/26" in American English.
QString shortDateText(const QLocale& locale, const QDate& day);

// A month's whole name as it stands alone, as in a heading or a bar's label:
// "diciembre", "December", "desembre" (not the Catalan "de des." of a date).
QString monthText(const QLocale& locale, int month);

// Names compared as people read them: the digits as numbers ("PC2" before
// "PC10"), letters without regard to case.
bool naturalLess(const QString& a, const QString& b);

// The chart's bars: one per day for a range of up to kMostDayBars days, one
// per month beyond.
constexpr int kMostDayBars = 31;
// The stations drawn each in a colour of their own; the rest are summed as
// "otros". A chart narrower than its legend asks for fewer.
constexpr int kTopStations = 8;

struct ChartSeries
{
    QString name;
    bool others = false;              // the sum of the stations not drawn alone
    std::vector<std::int64_t> values; // one per bar
};

struct TakingsChartData
{
    bool byMonth = false;
    QStringList labels;               // one per bar, no two alike
    QString axisTitle;                // the months or years the bars fall in
    std::vector<ChartSeries> series;  // the top stations by takings, then "otros"
    std::vector<std::int64_t> totals; // per bar, every station
    std::int64_t highest = 0;         // the highest bar
    std::vector<std::int64_t> ticks;  // the value axis, from 0 (axisTicks)
    QStringList tickLabels;           // as the locale writes them
    // Said in the chart's place when there is nothing to draw; empty otherwise.
    QString emptyText;
};

// The bars of a report: the top stations by their takings in the range (ties
// by name), each a series, and the rest summed as one, "otros". More than
// topStations stations show topStations and "otros"; a station alone is never
// an "otros" of its own.
// mostTicks: about how many values the value axis may name (a short chart
// names fewer).
TakingsChartData takingsChartData(const ReportContent& content, const QLocale& locale,
                                  int topStations = kTopStations, int mostTicks = 6);

// The values of the value axis: from 0, in steps of 1, 2 or 5 times a power of
// ten, to the first at or above highest; about `most` of them.
std::vector<std::int64_t> axisTicks(std::int64_t highest, int most = 6);

// How many stations a legend of this many rows can name beside "otros", at
// most kTopStations and at least one.
int stationsFitting(int legendRows);

// A row of "Por puesto".
struct StationTotal
{
    QString station;
    int sessions = 0;
    std::int64_t minutes = 0;
    std::int64_t cost = 0;
    double share = 0; // of the range's takings, 0 to 1
};

// The columns "Por puesto" can be sorted by.
enum class StationColumn { Station, Sessions, Minutes, Cost, Share };

std::vector<StationTotal> stationTotals(const ReportContent& content);
// Sorts by a column; equal values keep the stations' natural order.
void sortStationTotals(std::vector<StationTotal>& rows, StationColumn column, bool descending);
