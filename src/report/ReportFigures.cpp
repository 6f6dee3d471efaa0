/*
 * Prepares what the report window draws from a ReportContent: locale-aware number and date texts,
 * a natural order of station names, the takings chart's bars and series, and the sortable
 * per-station table. takingsChartData maps each requested day to a day bar or a month bar. It
 * ranks stations by takings, with naturalLess breaking ties, and sums those past the top few into
 * one series. It then derives the value axis with axisTicks and labels it with wholeNumberText.
 * stationTotals copies the per-station vectors into rows, and sortStationTotals orders them by a
 * column.
 */
#include "report/ReportFigures.h"

#include "report/ReportData.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

// Only '0' to '9' count as digits, so digits of other scripts in a name are compared as plain
// characters by naturalLess.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A run of digits without its leading zeros.
QStringView significant(QStringView digits)
{
    // One digit is always kept, so "007" gives "7" and "000" gives "0" rather than an empty run.
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    return digits;
}

int monthIndex(const QDate& day)
{
    // A running month count, so consecutive months differ by one across a year end: December 2025
    // gives 24311 and January 2026 gives 24312.
    return day.year() * 12 + day.month() - 1;
}

QString monthAndYear(const QLocale& locale, const QDate& day)
{
    return monthText(locale, day.month()) + QLatin1Char(' ') + QString::number(day.year());
}

} // namespace

QString wholeNumberText(const QLocale& locale, std::int64_t value)
{
    // Digits of another script: Qt's own way. Every other locale here groups
    // by three.
    if (locale.zeroDigit() != QLatin1String("0"))
        return locale.toString(qlonglong(value));
    // The magnitude is negated in unsigned arithmetic, so even the lowest int64 value yields its
    // size without signed overflow.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    const QString digits = QString::number(magnitude);
    const QString sign = value < 0 ? locale.negativeSign() : QString();
    const QString separator = locale.groupSeparator();
    // Whether four digits are grouped is the one thing Qt says right.
    const bool groupFour = locale.toString(1234).contains(separator);
    if ((locale.numberOptions() & QLocale::OmitGroupSeparator) || separator.isEmpty() ||
        digits.size() <= 3 || (digits.size() == 4 && !groupFour))
        return sign + digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    // The first group holds the leftover digits, or three when the count divides evenly: the seven
    // digits 3431673 give head 1, then "3", ".431", ".673" with a dot separator.
    const qsizetype head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += QStringView(digits).left(head);
    for (qsizetype i = head; i < digits.size(); i += 3) {
        out += separator;
        out += QStringView(digits).mid(i, 3);
    }
    return sign + out;
}

QString shortDateText(const QLocale& locale, const QDate& day)
{
    return locale.toString(day, QLocale::ShortFormat);
}

QString monthText(const QLocale& locale, int month)
{
    return locale.standaloneMonthName(month, QLocale::LongFormat);
}

bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs compare as numbers: leading zeros are dropped, the shorter run is
        // smaller, and runs of equal length compare digit by digit. "PC2" against "PC10" compares
        // "2" with "10" and is less.
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isAsciiDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isAsciiDigit(b[ej]))
                ++ej;
            const QStringView da = significant(QStringView(a).mid(i, ei - i));
            const QStringView db = significant(QStringView(b).mid(j, ej - j));
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        // Other characters compare case-folded, by code value, so "pc" and "PC" match here.
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // A name that runs out first is, in this comparison, a prefix of the other and comes first:
    // "PC" before "PC1".
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    // Alike but for zeros or case: still one order.
    return a < b;
}

std::vector<std::int64_t> axisTicks(std::int64_t highest, int most)
{
    if (highest <= 0)
        return {0};
    // A ceiling division giving the step each of most - 1 intervals needs to reach highest: for
    // highest 3431 and most 6, (3431 + 4) / 5 = 687.
    const std::int64_t target = (highest + (most - 2)) / std::max(1, most - 1);
    std::int64_t power = 1;
    // power ends as the largest power of ten whose tenfold is not above target: 100 for 687.
    while (power <= target / 10)
        power *= 10;
    std::int64_t step = power * 10;
    // The step is the first of 1, 2 and 5 times power that reaches target, or else ten times
    // power. For 687, none of 100, 200 and 500 does, so the step is 1000.
    for (const std::int64_t m : {1, 2, 5}) {
        if (m * power >= target) {
            step = m * power;
            break;
        }
    }
    std::vector<std::int64_t> ticks;
    // Ticks run from 0 until one reaches highest: 0, 1000, 2000, 3000, 4000 for 3431.
    for (std::int64_t t = 0;; t += step) {
        ticks.push_back(t);
        if (t >= highest)
            break;
    }
    return ticks;
}

TakingsChartData takingsChartData(const ReportContent& content, const QLocale& locale,
                                  int topStations, int mostTicks)
{
    TakingsChartData d;
    const QDate from = content.request.from;
    const QDate to = content.request.to;
    const int days = std::max(content.days, 0);
    d.byMonth = days > kMostDayBars;

    // Which bar each day falls in, and the bars' labels.
    std::vector<int> barOf(std::size_t(days), 0);
    int bars = 0;
    if (d.byMonth) {
        // There is one bar per calendar month from from to to, and barOf gives each day its
        // month's offset from the first.
        bars = monthIndex(to) - monthIndex(from) + 1;
        for (int i = 0; i < days; ++i)
            barOf[std::size_t(i)] = monthIndex(from.addDays(i)) - monthIndex(from);
        for (int b = 0; b < bars; ++b) {
            const QDate month = QDate(from.year(), from.month(), 1).addMonths(b);
            // Beyond twelve bars a month name would repeat, so each label also carries its year.
            d.labels << (bars > 12 ? monthAndYear(locale, month)
                                   : monthText(locale, month.month()));
        }
        d.axisTitle = from.year() == to.year()
                          ? QString::number(from.year())
                          : QStringLiteral("%1 – %2").arg(from.year()).arg(to.year());
    } else {
        bars = days;
        QSet<QString> used;
        for (int i = 0; i < days; ++i) {
            barOf[std::size_t(i)] = i;
            const QDate day = from.addDays(i);
            // Labels must stay distinct: in a range from 10 February to 10 March, the second 10
            // gets the short month name appended and the first stays plain.
            QString label = locale.toString(day.day());
            // A range across two months holds some day numbers twice.
            if (used.contains(label))
                label += QLatin1Char(' ') +
                         locale.standaloneMonthName(day.month(), QLocale::ShortFormat);
            used.insert(label);
            d.labels << label;
        }
        if (monthIndex(from) == monthIndex(to))
            d.axisTitle = monthAndYear(locale, from);
        else if (from.year() == to.year())
            d.axisTitle = QStringLiteral("%1 – %2").arg(monthText(locale, from.month()),
                                                        monthAndYear(locale, to));
        else
            d.axisTitle =
                QStringLiteral("%1 – %2").arg(monthAndYear(locale, from), monthAndYear(locale, to));
    }

    d.totals.assign(std::size_t(bars), 0);
    // Folds one station's per-day takings into bars through barOf; the size test keeps a shorter
    // byDay row from being read past its end.
    const auto barValues = [&](std::size_t station) {
        std::vector<std::int64_t> values(std::size_t(bars), 0);
        const auto& byDay = content.byDay[station];
        for (int i = 0; i < days && std::size_t(i) < byDay.size(); ++i)
            values[std::size_t(barOf[std::size_t(i)])] += byDay[std::size_t(i)];
        return values;
    };

    // The stations with takings, most first.
    std::vector<std::size_t> order;
    // Only stations with positive takings get a series.
    for (std::size_t s = 0; s < content.stationCost.size() && s < content.byDay.size(); ++s)
        if (content.stationCost[s] > 0)
            order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (content.stationCost[a] != content.stationCost[b])
            return content.stationCost[a] > content.stationCost[b];
        return naturalLess(content.stations.at(qsizetype(a)), content.stations.at(qsizetype(b)));
    });
    // When at most one station would go to "otros", all are drawn alone. With topStations 8, nine
    // stations give nine series, while ten give eight plus "otros" holding the last two.
    const std::size_t alone = order.size() <= std::size_t(std::max(topStations, 1)) + 1
                                  ? order.size()
                                  : std::size_t(topStations);
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::vector<std::int64_t> values = barValues(order[k]);
        for (int b = 0; b < bars; ++b)
            d.totals[std::size_t(b)] += values[std::size_t(b)];
        if (k < alone) {
            d.series.push_back(
                {content.stations.at(qsizetype(order[k])), false, std::move(values)});
            continue;
        }
        // The "otros" series is created at the first station past the top ones and stays last, so
        // each later station is added to series.back().
        if (k == alone)
            d.series.push_back({QCoreApplication::translate("ReportFigures", "otros"), true,
                                std::vector<std::int64_t>(std::size_t(bars), 0)});
        for (int b = 0; b < bars; ++b)
            d.series.back().values[std::size_t(b)] += values[std::size_t(b)];
    }
    if (!d.totals.empty())
        d.highest = *std::max_element(d.totals.begin(), d.totals.end());

    d.ticks = axisTicks(d.highest, std::max(mostTicks, 2));
    for (std::int64_t t : d.ticks)
        d.tickLabels << wholeNumberText(locale, t);

    // With no bar above zero, the chart gives way to a sentence that tells no sessions apart from
    // sessions without takings, and the series are dropped so nothing is drawn.
    if (d.highest <= 0) {
        const QString range =
            from == to ? QCoreApplication::translate("ReportFigures", "el %1")
                             .arg(shortDateText(locale, from))
                       : QCoreApplication::translate("ReportFigures", "del %1 al %2")
                             .arg(shortDateText(locale, from), shortDateText(locale, to));
        d.emptyText =
            content.sessions == 0
                ? QCoreApplication::translate("ReportFigures", "No hay sesiones %1.").arg(range)
                : QCoreApplication::translate("ReportFigures",
                                              "Hay sesiones %1, pero ninguna con importe.")
                      .arg(range);
        d.series.clear();
    }
    return d;
}

int stationsFitting(int legendRows)
{
    // One legend row is kept for "otros": five rows leave four stations, and the result stays
    // between 1 and kTopStations.
    return std::clamp(legendRows - 1, 1, kTopStations);
}

std::vector<StationTotal> stationTotals(const ReportContent& content)
{
    std::vector<StationTotal> rows;
    rows.reserve(std::size_t(content.stations.size()));
    for (qsizetype s = 0; s < content.stations.size(); ++s) {
        const std::size_t i = std::size_t(s);
        StationTotal t;
        t.station = content.stations.at(s);
        // Each per-station vector is read only within its size, and a missing entry counts as 0.
        t.cost = i < content.stationCost.size() ? content.stationCost[i] : 0;
        t.sessions = i < content.stationSessions.size() ? content.stationSessions[i] : 0;
        t.minutes = i < content.stationMinutes.size() ? content.stationMinutes[i] : 0;
        // The share divides by the range's sound takings; with no takings every share is 0 instead
        // of a division by zero.
        t.share = content.cost > 0 ? double(t.cost) / double(content.cost) : 0.0;
        rows.push_back(std::move(t));
    }
    sortStationTotals(rows, StationColumn::Station, false);
    return rows;
}

void sortStationTotals(std::vector<StationTotal>& rows, StationColumn column, bool descending)
{
    // The Station column gives every row key 0, so all rows tie and names alone decide. Share
    // sorts by cost, which orders rows the same way as their shares.
    const auto key = [column](const StationTotal& t) -> std::int64_t {
        switch (column) {
        case StationColumn::Sessions:
            return t.sessions;
        case StationColumn::Minutes:
            return t.minutes;
        case StationColumn::Cost:
        case StationColumn::Share:
            return t.cost;
        case StationColumn::Station:
            break;
        }
        return 0;
    };
    std::sort(rows.begin(), rows.end(), [&](const StationTotal& a, const StationTotal& b) {
        const std::int64_t ka = key(a), kb = key(b);
        if (ka != kb)
            return descending ? ka > kb : ka < kb;
        // The names break ties, in their natural order; reversed when the
        // names themselves are the key.
        if (column == StationColumn::Station && descending)
            return naturalLess(b.station, a.station);
        return naturalLess(a.station, b.station);
    });
}
