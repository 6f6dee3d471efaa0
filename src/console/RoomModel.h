#pragma once

#include "console/RoomSnapshot.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QLocale>
#include <QStringList>

// One line per station. A new snapshot changes the lines in place (only the
// lines that differ are announced); the seconds between snapshots touch the
// time-left column alone, so that a room of 100 stations repaints one column
// once a second.
class RoomModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Station, State, TimeLeft, Cost, Rate, Started, Takings, ColumnCount };
    enum Role {
        LookRole = Qt::UserRole + 1, // int(StationLook)
        SortRole,                    // a column's value to order by (numbers as numbers)
        TileTimeRole,                // time left, or how long ago it ended
        TileCostRole,                // the cost so far, as written
        TileToolTipRole,             // the state in words, with how long ago it ended
    };

    explicit RoomModel(QObject* parent = nullptr);

    // localNowMs: this computer's clock when the snapshot arrived; the gap to
    // the server's clock is kept, so that a counter PC whose clock is off
    // still counts the stations' time right.
    void setSnapshot(RoomSnapshotPtr snapshot, std::int64_t localNowMs);
    // Another second: the time left (and, once a row goes quiet, its state).
    void tick(std::int64_t localNowMs);

    // How long a station's row may go unwritten before it shows "Sin
    // conexión" (kOfflineAfterMs unless a test wants to wait less).
    void setOfflineAfterMs(std::int64_t ms);

    const StationRow* stationAt(int row) const;
    // The server's clock now, as this model counts it.
    std::int64_t serverNowMs() const { return serverNow(); }
    // What the station shows now (its state, or out of touch).
    StationLook lookAt(int row) const;
    // The state colour of a look, shared by the table, the tiles and the bar.
    static QColor lookColour(StationLook look);
    int rowOf(const QString& station) const;
    // Today's takings of every station, sound sessions only (held at the
    // largest number rather than wrapping).
    std::int64_t takingsTotal() const;
    // Today's payments of every station, when the server keeps payments.
    std::optional<std::int64_t> chargedToday() const { return m_snapshot->chargedToday; }
    // What the stations whose time is up or that were stopped cost and is
    // not charged yet: what the clerk has still to take.
    std::int64_t stillToCharge() const;
    // The stations whose row or today's sessions hold doubtful values.
    QStringList doubtfulStations() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::int64_t serverNow() const { return m_localNowMs + m_clockGapMs; }
    QVariant text(const StationRow& row, int column) const;
    QVariant sortValue(const StationRow& row, int column) const;
    // When the row's session ended, for a station whose time is up or that
    // was stopped.
    std::optional<std::int64_t> endedAt(const StationRow& row) const;
    StationLook look(const StationRow& row, std::int64_t serverNowMs) const
    {
        return stationLook(row, serverNowMs, m_offlineAfterMs);
    }

    RoomSnapshotPtr m_snapshot;
    std::int64_t m_clockGapMs = 0; // server minus local
    std::int64_t m_localNowMs = 0;
    std::int64_t m_offlineAfterMs = kOfflineAfterMs;
    QLocale m_locale;
};
