#pragma once

#include "console/StationStatus.h"

#include <QString>

#include <array>
#include <optional>

// How the counter orders, filters and counts the room's stations. No widgets:
// the tiles, the table and the count bar all ask these.

// Names compared as a person reads them: runs of digits by their value, so
// PC2 comes before PC10 and PC10 before PC100; letters without regard to
// case. Negative, zero or positive, like QString::compare.
int compareStationNames(const QString& a, const QString& b);

// What needs the clerk first: time up, then the notice, then out of touch;
// everything else after them (a larger number).
int attentionRank(StationLook look);

// Whether station a goes before station b in the room.
// attentionFirst: "lo que requiere atención primero" (then by name).
bool stationBefore(const QString& a, StationLook lookA, const QString& b, StationLook lookB,
                   bool attentionFirst);

// The clerk's filter: a piece of the name (any case) and, optionally, one
// state picked in the count bar.
struct RoomFilter
{
    QString name;
    std::optional<StationLook> look;

    bool accepts(const QString& station, StationLook stationLook) const;
    bool isEmpty() const { return name.trimmed().isEmpty() && !look; }
};

// How many stations show each state, indexed by StationLook.
constexpr int kLookCount = int(StationLook::Unknown) + 1;
using LookCounts = std::array<int, kLookCount>;

// A tile's "time since the end" in words: "hace 5 min", "hace 1 h 20 min";
// nothing when the end is unknown or ahead.
QString sinceEndWords(std::optional<std::int64_t> endedAtMs, std::int64_t nowMs);

// One station's line in the question before a stop: who (the station and
// its state), the time used and the cost so far, e.g.
// "PC-03 · En uso · 0:45:10 usados · coste 150".
QString stopLine(const StationRow& row, StationLook look, std::int64_t nowMs);
