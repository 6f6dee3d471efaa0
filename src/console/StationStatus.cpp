/*
 * Interprets a station row read from the server for the counter. checkStoredValues clears
 * out-of-range values first, then stationLook picks what the row means and lookWords names it,
 * while secondsLeft, secondsUsed and formatDuration give the clock shown beside it.
 * checkStoredValues changes the row in place, and its reset of updatedAtMs to 0 is what later
 * makes stationLook report the row as offline.
 */
#include "console/StationStatus.h"

#include "rules/StoredValueBounds.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

void checkStoredValues(StationRow& row, std::int64_t serverNowMs)
{
    QStringList doubtful;
    if (!row.doubtful.isEmpty())
        doubtful << row.doubtful; // the infinite times, found by the server
    // Clears a present value that fails its bound and records the column; a value already absent
    // is left alone and never named.
    const auto check = [&doubtful](std::optional<std::int64_t>& value, bool sound,
                                   const char* column) {
        if (value && !sound) {
            value.reset();
            doubtful << QLatin1String(column);
        }
    };
    check(row.plannedSeconds,
          row.plannedSeconds && *row.plannedSeconds >= 0 &&
              *row.plannedSeconds <= kMaxStoredSeconds,
          "planned_seconds");
    check(row.ratePerHour, row.ratePerHour && *row.ratePerHour >= 0, "rate_per_hour");
    check(row.cost, row.cost && *row.cost >= 0 && *row.cost <= kMaxStoredCost, "cost");
    // An end any distance in the past passes; only an end more than kMaxEndAheadMs past the
    // server's clock is dropped.
    check(row.endsAtMs, row.endsAtMs && *row.endsAtMs - serverNowMs <= kMaxEndAheadMs, "ends_at");
    if (row.updatedAtMs - serverNowMs > kMaxWriteAheadMs) {
        // Zero makes nowMs - updatedAtMs exceed any offline limit, so stationLook returns Offline
        // for this row.
        row.updatedAtMs = 0;
        doubtful << QStringLiteral("updated_at");
    }
    if (row.takingsToday < 0 || row.takingsToday > INT64_MAX / 2) {
        // Cannot come from sound sessions; the server's sum is held, not trusted.
        row.takingsToday = 0;
        doubtful << QStringLiteral("sessions.cost");
    }
    // The server's own list may name a column that is also flagged here; each name appears once in
    // the joined text.
    doubtful.removeDuplicates();
    row.doubtful = doubtful.join(QLatin1Char(','));
}

StationLook stationLook(const StationRow& row, std::int64_t nowMs, std::int64_t offlineAfterMs)
{
    // Checked first, so a stale row reads as Offline whatever its state; with the 45 s default, a
    // row last written 50 s ago is Offline.
    if (nowMs - row.updatedAtMs > offlineAfterMs)
        return StationLook::Offline;
    if (row.state == QLatin1String("idle"))
        return StationLook::Idle;
    if (row.state == QLatin1String("running"))
        return StationLook::Running;
    if (row.state == QLatin1String("warning"))
        return StationLook::Warning;
    if (row.state == QLatin1String("ended"))
        return StationLook::Ended;
    if (row.state == QLatin1String("stopped"))
        return StationLook::Stopped;
    if (row.state == QLatin1String("waiting"))
        return StationLook::Waiting;
    if (row.state == QLatin1String("lapsed"))
        return StationLook::Lapsed;
    // Any state not listed above, including an empty one, is Unknown.
    return StationLook::Unknown;
}

QString lookWords(StationLook look)
{
    switch (look) {
    case StationLook::Idle:
        return QCoreApplication::translate("StationStatus", "Libre");
    case StationLook::Running:
        return QCoreApplication::translate("StationStatus", "En uso");
    case StationLook::Warning:
        return QCoreApplication::translate("StationStatus", "Aviso");
    case StationLook::Ended:
        return QCoreApplication::translate("StationStatus", "Tiempo agotado");
    case StationLook::Stopped:
        return QCoreApplication::translate("StationStatus", "Parado");
    case StationLook::Waiting:
        return QCoreApplication::translate("StationStatus", "Esperando");
    case StationLook::Lapsed:
        return QCoreApplication::translate("StationStatus", "Libre · caducó");
    case StationLook::Offline:
        return QCoreApplication::translate("StationStatus", "Sin conexión");
    case StationLook::Unknown:
        break;
    }
    return QCoreApplication::translate("StationStatus", "Desconocido");
}

std::optional<std::int64_t> secondsLeft(const StationRow& row, std::int64_t nowMs)
{
    // Only a countdown that is on has time left; a stopped or ended one keeps
    // its old end in the row, which means nothing any more.
    if (!row.endsAtMs || row.openEnded ||
        (row.state != QLatin1String("running") && row.state != QLatin1String("warning")))
        return std::nullopt;
    const std::int64_t ms = *row.endsAtMs - nowMs;
    if (ms <= 0)
        return 0;
    // Rounds up: 1500 ms left gives 2, 1000 ms gives 1, and 1 ms gives 1.
    return (ms + 999) / 1000;
}

std::optional<std::int64_t> secondsUsed(const StationRow& row, std::int64_t nowMs)
{
    if (!row.openEnded || !row.startedAtMs ||
        (row.state != QLatin1String("running") && row.state != QLatin1String("warning")))
        return std::nullopt;
    // Truncates: 59999 ms gives 59, and a start ahead of nowMs is clamped to 0.
    return std::max<std::int64_t>(0, (nowMs - *row.startedAtMs) / 1000);
}

QString formatDuration(std::int64_t seconds)
{
    const bool negative = seconds < 0;
    if (negative)
        seconds = -seconds;
    // 3725 gives "1:02:05"; -65 gives "-0:01:05", with the sign placed before the hours.
    return QStringLiteral("%1%2:%3:%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool faceMissing(const StationRow& row, StationLook look)
{
    // An absent facePresent is not equal to false, so a station without the service is never
    // flagged.
    return row.facePresent == false &&
           (look == StationLook::Running || look == StationLook::Warning);
}
