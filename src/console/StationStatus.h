#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One station's line as the counter sees it: its row of `stations` and its
// takings today. Times are milliseconds since the epoch on the server's clock.
struct StationRow
{
    QString station;
    QString host;
    QString state; // as stored: idle, running, warning, ended, stopped, waiting, lapsed
    std::optional<std::int64_t> startedAtMs;
    std::optional<std::int64_t> plannedSeconds;
    std::optional<std::int64_t> endsAtMs;
    std::optional<std::int64_t> ratePerHour;
    std::optional<std::int64_t> cost;
    std::int64_t updatedAtMs = 0;
    std::int64_t takingsToday = 0; // the sound sessions' costs only
    // The columns whose stored value no sound station writes (an infinite
    // time, a negative or huge number), comma-separated; their values above
    // are cleared. Empty when the row is sound.
    QString doubtful;
    // Today's sessions whose cost or end is out of range, left out of
    // takingsToday.
    std::int64_t doubtfulSessionsToday = 0;
    // Whether the station service sees Lurn in the customer's session;
    // nothing for a station without the service.
    std::optional<bool> facePresent;
    // The row's session (its last one while idle), and what the counter has
    // charged for it: nothing when no payment names it, or when the server
    // keeps no payments (a schema before 5).
    QString sessionId;
    std::optional<std::int64_t> charged;
    // Today's payments for this station; nothing without payments on the server.
    std::optional<std::int64_t> chargedToday;
    // An open session: it counts up from startedAtMs with nothing planned.
    bool openEnded = false;
    // The station's two rates as its rate fields hold them (per hour);
    // nothing when a field holds no rate or the station does not say.
    std::optional<std::int64_t> rate1, rate2;
    // When the row's session ended (stopped, or its time up), for "time since
    // the end"; nothing while it runs or when unknown.
    std::optional<std::int64_t> endedAtMs;

    bool operator==(const StationRow&) const = default;
};

// Checks a row as read against what a sound station writes: every value out
// of range is cleared and its column named in row.doubtful. A last write
// ahead of the server's clock is not believed (the row shows as quiet).
void checkStoredValues(StationRow& row, std::int64_t serverNowMs);

// What the counter shows for a station. Offline wins over every stored state:
// a row nobody has refreshed says nothing reliable about the station.
// Waiting: a start the station service holds until the customer logs in;
// Lapsed: nobody came for it, the seat is free again.
enum class StationLook { Idle, Running, Warning, Ended, Stopped, Waiting, Lapsed, Offline, Unknown };

// A station's heartbeat comes every 15 s; three missed ones mean it is gone.
constexpr std::int64_t kOfflineAfterMs = 45'000;

// offlineAfterMs: how long a quiet row is still believed.
StationLook stationLook(const StationRow& row, std::int64_t nowMs,
                        std::int64_t offlineAfterMs = kOfflineAfterMs);
// "Libre", "En uso", "Aviso", "Tiempo agotado", "Parado", "Esperando" (the
// customer's login), "Libre · caducó" (nobody came), "Sin conexión".
QString lookWords(StationLook look);

// A session runs while the station service misses its face (Lurn in the
// customer's session, killed or never started): the counter is to know.
bool faceMissing(const StationRow& row, StationLook look);

// Whole seconds until endsAt, rounded up so that the last second shows as
// 00:00:01 rather than 00:00:00; never below zero. Nothing when the station
// has no countdown on (idle, or its row has no end).
std::optional<std::int64_t> secondsLeft(const StationRow& row, std::int64_t nowMs);
// The whole seconds an open session has run by nowMs (from its start, never
// below zero); nothing for a row that is not an open session on.
std::optional<std::int64_t> secondsUsed(const StationRow& row, std::int64_t nowMs);
// "h:mm:ss" (hours unpadded, may exceed 23 after added time).
QString formatDuration(std::int64_t seconds);
