/*
 * Turns session records into report figures and a CSV text. LocalTime converts UTC milliseconds to
 * this computer's local dates and clock text, and caches the zone offset per UTC day so a long run
 * of rows costs about one zone lookup per day. summarise walks the rows once: it counts every row
 * but adds only rows that doubtfulColumns finds sound to the totals, per station and per local
 * start day. csvText writes every row, doubtful ones included, and reuses one LocalTime across the
 * rows.
 */
#include "report/ReportData.h"

#include "rules/StoredValueBounds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <map>

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Division rounded towards minus infinity, where C++ truncates towards zero: floorDiv(-1,
// kMsPerDay) is 0 - 1 = -1, so a time just before the epoch falls in day -1, not day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t exactOffsetMs(std::int64_t utcMs)
{
    return std::int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
}

// Writes value as exactly width digits, zero-padded on the left: appendDigits(out, 7, 2) gives
// "07". Higher digits beyond width are dropped, and width must not exceed the buffer's 8.
void appendDigits(QByteArray& out, std::int64_t value, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

void appendField(QByteArray& out, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // A text a spreadsheet would take for a formula (a station's name is
    // anybody's to set: "=HYPERLINK(...)") is written as text: the usual
    // leading apostrophe, which Excel and LibreOffice do not show.
    if (!utf8.isEmpty() && QByteArrayView("=+-@\t\r").contains(utf8.front()))
        utf8.prepend('\'');
    // A field that needs no quotes goes out as it is; otherwise the whole field is quoted and each
    // quote doubled, so a"b becomes "a""b". An apostrophe added above ends up inside the quotes.
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') &&
        !utf8.contains('\r')) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

// The offset is computed at the first and last millisecond of the UTC day holding utcMs. When both
// agree, the start offset serves every later call in that day. Because m_day starts at INT64_MIN,
// the first call always computes.
std::int64_t LocalTime::offsetMs(std::int64_t utcMs)
{
    const std::int64_t day = floorDiv(utcMs, kMsPerDay);
    if (day != m_day) {
        m_day = day;
        m_startOffset = exactOffsetMs(day * kMsPerDay);
        m_sameAllDay = exactOffsetMs(day * kMsPerDay + kMsPerDay - 1) == m_startOffset;
    }
    // The day of a change of the clocks is looked up time by time.
    return m_sameAllDay ? m_startOffset : exactOffsetMs(utcMs);
}

QDate LocalTime::date(std::int64_t utcMs)
{
    const std::int64_t local = utcMs + offsetMs(utcMs);
    int y = 0, m = 0, d = 0;
    // Adding the offset gives local milliseconds; their floored day number is turned into year,
    // month and day by civilFromDays.
    civilFromDays(floorDiv(local, kMsPerDay), y, m, d);
    return QDate(y, m, d);
}

void LocalTime::appendText(QByteArray& out, std::int64_t utcMs)
{
    const std::int64_t local = utcMs + offsetMs(utcMs);
    const std::int64_t days = floorDiv(local, kMsPerDay);
    // Seconds since local midnight, 0 to 86399, with the milliseconds cut off: a local
    // 11:00:00.750 gives 39600, written as 11, 00, 00 below.
    std::int64_t inDay = (local - days * kMsPerDay) / 1000;
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    appendDigits(out, y, 4);
    out += '-';
    appendDigits(out, m, 2);
    out += '-';
    appendDigits(out, d, 2);
    out += ' ';
    appendDigits(out, inDay / 3600, 2);
    out += ':';
    appendDigits(out, inDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, inDay % 60, 2);
}

std::int64_t LocalTime::dayStartUtcMs(const QDate& day)
{
    // A QDateTime built from a date and time alone is taken in the local zone, so this is local
    // midnight expressed in UTC.
    return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
}

ReportFilter ReportRequest::filter() const
{
    ReportFilter f;
    f.fromMs = LocalTime::dayStartUtcMs(from);
    // The end is the start of the day after to, so every time on the day to lies before it; from
    // equal to to covers one whole day.
    f.toMs = LocalTime::dayStartUtcMs(to.addDays(1));
    f.station = station;
    return f;
}

QStringList doubtfulColumns(const SessionRecord& r)
{
    QStringList out;
    if (r.cost < 0 || r.cost > kMaxStoredCost)
        out << QStringLiteral("cost");
    if (r.plannedSeconds < 0 || r.plannedSeconds > kMaxStoredSeconds)
        out << QStringLiteral("planned_seconds");
    if (r.ratePerHour < 0)
        out << QStringLiteral("rate_per_hour");
    // Differences of times far apart could overflow: compared one side at a time.
    const auto outOfSpan = [&r](std::int64_t at) {
        // at is checked against the start first, so the subtraction only runs on a later time. An
        // end three days after its start (259,200,000 ms against a limit of 172,800,000) is
        // doubtful.
        return at < r.startedAtMs || at - r.startedAtMs > kMaxSessionSpanMs;
    };
    if (r.endedAtMs && outOfSpan(*r.endedAtMs))
        out << QStringLiteral("ended_at");
    // last_seen_at is judged only for a session without an end, and only for lying too far after
    // the start.
    if (!r.endedAtMs && r.lastSeenAtMs - r.startedAtMs > kMaxSessionSpanMs)
        out << QStringLiteral("last_seen_at");
    return out;
}

std::int64_t shownMinutes(const SessionRecord& record)
{
    // Adding 30 before the division rounds half up: 89 seconds show 1 minute, 90 seconds show 2.
    return (usedSeconds(record) + 30) / 60;
}

ReportContent summarise(const ReportRequest& request,
                        std::shared_ptr<const std::vector<SessionRecord>> rows)
{
    ReportContent c;
    c.request = request;
    c.rows = std::move(rows);
    // Days in the request, both ends included: from equal to to gives 1, and a to before from
    // gives 0, so there are no day columns.
    c.days = std::max<qint64>(0, request.from.daysTo(request.to) + 1);

    // Few stations, many rows: a small map from the station's text.
    std::map<QString, std::size_t> index;
    std::vector<std::int64_t> costs;
    std::vector<int> sessions;
    std::vector<std::int64_t> minutes;
    std::vector<std::vector<std::int64_t>> byDay;
    LocalTime local;
    // Rows of one station usually come together, so the last station's slot is kept and the map is
    // searched only when the name changes.
    const QString* lastName = nullptr;
    std::size_t lastIndex = 0;
    for (const SessionRecord& r : *c.rows) {
        ++c.sessions;
        if (!doubtfulColumns(r).isEmpty()) {
            ++c.doubtful;
            continue;
        }
        const std::int64_t shown = shownMinutes(r);
        c.minutes += shown;
        c.cost += r.cost;
        std::size_t s = lastIndex;
        if (!lastName || *lastName != r.station) {
            // A new station gets the next slot of the parallel vectors costs, sessions, minutes
            // and byDay, with one zero per requested day.
            auto [it, added] = index.emplace(r.station, costs.size());
            if (added) {
                costs.push_back(0);
                sessions.push_back(0);
                minutes.push_back(0);
                byDay.emplace_back(std::size_t(c.days), 0);
            }
            s = it->second;
            lastName = &r.station;
            lastIndex = s;
        }
        costs[s] += r.cost;
        ++sessions[s];
        minutes[s] += shown;
        // The day is taken from the local date of the start; a start outside the requested days
        // still counts in the totals but in no day column.
        const qint64 day = request.from.daysTo(local.date(r.startedAtMs));
        if (day >= 0 && day < c.days)
            byDay[s][std::size_t(day)] += r.cost;
    }
    // The map iterates in QString order, so stations and every per-station vector come out sorted
    // alike and aligned by index.
    for (const auto& [name, i] : index) {
        c.stations << name;
        c.stationCost.push_back(costs[i]);
        c.stationSessions.push_back(sessions[i]);
        c.stationMinutes.push_back(minutes[i]);
        c.byDay.push_back(std::move(byDay[i]));
    }
    return c;
}

QByteArray csvText(const std::vector<SessionRecord>& rows)
{
    QByteArray out;
    out.reserve(qsizetype(rows.size()) * 90 + 128);
    out += "\xEF\xBB\xBF";
    out += QCoreApplication::translate("ReportData",
                                       "Puesto,Inicio,Fin,Minutos,Tarifa por hora,Importe,Final")
               .toUtf8();
    out += "\r\n";
    LocalTime local;
    QString lastStation;
    QByteArray lastStationField;
    for (const SessionRecord& r : rows) {
        // The quoted station field is reused while the station repeats. The emptiness test makes
        // the first row compute it even when its station equals the initial lastStation.
        if (r.station != lastStation || lastStationField.isEmpty()) {
            lastStation = r.station;
            lastStationField.clear();
            appendField(lastStationField, r.station);
        }
        out += lastStationField;
        out += ',';
        local.appendText(out, r.startedAtMs);
        out += ',';
        // An end out of range (an infinite one reads as the year 10000) is
        // not written as if it were a time.
        if (r.endedAtMs && !doubtfulColumns(r).contains(QLatin1String("ended_at")))
            local.appendText(out, *r.endedAtMs);
        out += ',';
        // QByteArray::number ignores the locale, so no thousands separator or decimal comma
        // appears in these numbers.
        out += QByteArray::number(qlonglong(shownMinutes(r)));
        out += ',';
        out += QByteArray::number(r.ratePerHour);
        out += ',';
        out += QByteArray::number(qlonglong(r.cost));
        out += ',';
        appendField(out, endReasonText(r.endReason));
        out += "\r\n";
    }
    return out;
}
