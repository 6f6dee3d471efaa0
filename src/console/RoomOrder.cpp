/*
 * Orders, filters and words the room's stations for the tiles, the table and the stop question.
 * compareStationNames walks both names side by side, taking each digit run whole by its value and
 * other characters one at a time without case. stationBefore puts attentionRank ahead of the names
 * when asked. The text helpers take the caller's now, in milliseconds, rather than reading a
 * clock.
 */
#include "console/RoomOrder.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits' run starting at i, without its leading zeros.
QStringView digitRun(const QString& s, qsizetype& i, qsizetype& zeros)
{
    const qsizetype start = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    qsizetype first = start;
    // first + 1 < i keeps the run's last digit: "007" gives the view "7" with zeros 2, and "000"
    // gives "0" rather than nothing.
    while (first + 1 < i && s[first] == QLatin1Char('0'))
        ++first;
    zeros = first - start;
    return QStringView(s).mid(first, i - first);
}

} // namespace

int compareStationNames(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // E.g. "PC10" against "PC9": the runs are "10" and "9", the longer one is larger, so PC9
        // comes first.
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype zerosA = 0, zerosB = 0;
            const QStringView na = digitRun(a, i, zerosA);
            const QStringView nb = digitRun(b, j, zerosB);
            // Without leading zeros, a longer run is a larger number.
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb); c != 0)
                return c;
            // PC02 and PC2 are the same number: the one with fewer zeros first.
            if (zerosA != zerosB)
                return zerosA < zerosB ? -1 : 1;
            // digitRun has already moved i and j past both runs.
            continue;
        }
        const int c =
            QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // One name ran out first, so as read it is a prefix of the other and goes first, e.g. "PC"
    // before "PC1".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal but for case: still a fixed order.
    return QString::compare(a, b, Qt::CaseSensitive);
}

int attentionRank(StationLook look)
{
    switch (look) {
    case StationLook::Ended:
        return 0;
    case StationLook::Warning:
        return 1;
    case StationLook::Offline:
        return 2;
    case StationLook::Idle:
    case StationLook::Running:
    case StationLook::Stopped:
    case StationLook::Waiting:
    case StationLook::Lapsed:
    case StationLook::Unknown:
        break;
    }
    // Every other look ranks 3, so they all tie and are ordered by name alone.
    return 3;
}

bool stationBefore(const QString& a, StationLook lookA, const QString& b, StationLook lookB,
                   bool attentionFirst)
{
    if (attentionFirst) {
        const int ra = attentionRank(lookA);
        const int rb = attentionRank(lookB);
        if (ra != rb)
            return ra < rb;
    }
    return compareStationNames(a, b) < 0;
}

bool RoomFilter::accepts(const QString& station, StationLook stationLook) const
{
    // A picked state must match exactly; after that, a blank name piece accepts any station.
    if (look && *look != stationLook)
        return false;
    const QString piece = name.trimmed();
    return piece.isEmpty() || station.contains(piece, Qt::CaseInsensitive);
}

QString sinceEndWords(std::optional<std::int64_t> endedAtMs, std::int64_t nowMs)
{
    if (!endedAtMs || *endedAtMs > nowMs)
        return {};
    // Whole minutes, rounded down: 59 s gives "menos de 1 min", and 4,980,000 ms gives 83 min,
    // written as 1 h 23 min.
    const std::int64_t minutes = (nowMs - *endedAtMs) / 60'000;
    if (minutes < 1)
        return QCoreApplication::translate("RoomOrder", "hace menos de 1 min");
    if (minutes < 60)
        return QCoreApplication::translate("RoomOrder", "hace %1 min").arg(minutes);
    return QCoreApplication::translate("RoomOrder", "hace %1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60);
}

QString stopLine(const StationRow& row, StationLook look, std::int64_t nowMs)
{
    QStringList parts = {row.station, lookWords(look)};
    // Time used counts up to now, held at the planned end for a session whose time is up and at
    // the recorded end for a stopped one, and never goes below zero.
    if (row.startedAtMs && *row.startedAtMs <= nowMs && row.state != QLatin1String("idle")) {
        std::int64_t until = nowMs;
        if (look == StationLook::Ended && row.endsAtMs)
            until = std::min(until, *row.endsAtMs);
        if (look == StationLook::Stopped && row.endedAtMs)
            until = std::min(until, *row.endedAtMs);
        parts << QCoreApplication::translate("RoomOrder", "%1 usados")
                     .arg(formatDuration(std::max<std::int64_t>(0, until - *row.startedAtMs) /
                                         1000));
    }
    if (row.cost && row.state != QLatin1String("idle"))
        parts << QCoreApplication::translate("RoomOrder", "coste %1")
                     .arg(QLocale().toString(qlonglong(*row.cost)));
    return parts.join(QStringLiteral(" · "));
}
