/*
 * Presents a snapshot of the room's stations as a table, with extra roles for the tiles, the sort
 * and the filter. Each line's look is judged at serverNow(), which moves when tick or setSnapshot
 * passes a new local time. setSnapshot swaps in new data and announces only the changed runs of
 * lines, and tick announces the time columns; both also announce any line whose look flips. Values
 * a station wrote out of range are marked doubtful and kept out of the cells and sorting.
 */
#include "console/RoomModel.h"

#include "console/RoomOrder.h"
#include "rules/StoredValueBounds.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace {

// The stored column each shown column comes from, when a station writes it.
const char* storedColumn(int column)
{
    // Only these four shown columns can be named in a station's doubtful list. Any other column
    // gets null and is never doubtful by this route.
    switch (column) {
    case RoomModel::TimeLeft:
        return "ends_at";
    case RoomModel::Cost:
        return "cost";
    case RoomModel::Rate:
        return "rate_per_hour";
    case RoomModel::Started:
        return "started_at";
    default:
        return nullptr;
    }
}

bool isDoubtful(const StationRow& row, int column)
{
    const char* stored = storedColumn(column);
    // The day's takings are doubtful only while the server has no charged total for the station,
    // and then only if one of today's sessions was out of range or the list names a sessions.
    // column.
    if (column == RoomModel::Takings)
        return !row.chargedToday &&
               (row.doubtfulSessionsToday > 0 || row.doubtful.contains(QLatin1String("sessions.")));
    // The doubtful list is comma-separated stored names, each matched whole: "cost,ends_at" marks
    // Cost and TimeLeft, while "cost_x" marks nothing.
    return stored && row.doubtful.split(QLatin1Char(',')).contains(QLatin1String(stored));
}

// A session over (time up, or stopped) that nobody has charged yet.
bool waitsForPayment(const StationRow& row)
{
    // A line with no session id, one already charged, or one with no cost or a zero cost never
    // waits, whatever its state.
    return !row.sessionId.isEmpty() && !row.charged && row.cost && *row.cost > 0 &&
           (row.state == QLatin1String("ended") || row.state == QLatin1String("stopped"));
}

} // namespace

QColor RoomModel::lookColour(StationLook look)
{
    switch (look) {
    case StationLook::Idle:
    case StationLook::Lapsed:
        return QColor(0xd8, 0xf0, 0xd8); // free: green
    case StationLook::Running:
    case StationLook::Waiting:
        return QColor(0xd8, 0xe6, 0xf8); // in use: blue
    case StationLook::Warning:
        return QColor(0xff, 0xe9, 0xa8); // notice up: amber
    case StationLook::Ended:
        return QColor(0xf8, 0xc8, 0xc8); // time up: red
    case StationLook::Stopped:
        // Lilac, not grey: a view's alternate rows are grey already.
        return QColor(0xe6, 0xd8, 0xf4);
    case StationLook::Offline:
    case StationLook::Unknown:
        break;
    }
    // Offline, Unknown and any look not listed fall to grey.
    return QColor(0xb8, 0xb8, 0xb8);
}

// Starts with an empty snapshot so that m_snapshot is never null; every method reads through it
// without a check.
RoomModel::RoomModel(QObject* parent)
    : QAbstractTableModel(parent), m_snapshot(std::make_shared<RoomSnapshot>())
{
}

void RoomModel::setSnapshot(RoomSnapshotPtr snapshot, std::int64_t localNowMs)
{
    // The old snapshot is kept alive here so its rows can be compared with the new ones.
    const RoomSnapshotPtr old = m_snapshot;
    m_snapshot = std::move(snapshot);
    // Taken after the swap but before the local time and the clock gap change, so it is still the
    // time the old looks were judged at.
    const std::int64_t oldNow = serverNow();
    m_localNowMs = localNowMs;
    // A snapshot without a server time (0) keeps the previous gap.
    if (m_snapshot->serverNowMs != 0)
        m_clockGapMs = m_snapshot->serverNowMs - localNowMs;
    const auto& before = old->rows;
    const auto& after = m_snapshot->rows;
    bool sameStations = before.size() == after.size();
    // Same stations means the same names at the same positions, so a reorder counts as different
    // and resets the model.
    for (std::size_t i = 0; sameStations && i < after.size(); ++i)
        sameStations = before[i].station == after[i].station;
    if (!sameStations) {
        // Stations come and go rarely (a new PC, a rename): start over.
        beginResetModel();
        endResetModel();
        return;
    }
    const std::int64_t now = serverNow();
    // One signal per run of changed lines: 100 stations whose cost moves
    // every second are one change for the views, not a hundred.
    int first = -1;
    for (std::size_t i = 0; i <= after.size(); ++i) {
        const bool changed = i < after.size() && (!(before[i] == after[i]) ||
                                                  look(before[i], oldNow) != look(after[i], now));
        if (changed && first < 0)
            first = int(i);
        if (!changed && first >= 0) {
            emit dataChanged(index(first, 0), index(int(i) - 1, ColumnCount - 1));
            first = -1;
        }
    }
}

void RoomModel::tick(std::int64_t localNowMs)
{
    // Records the time before and after this tick, to find lines whose look changes only because
    // time passed.
    const std::int64_t before = serverNow();
    m_localNowMs = localNowMs;
    const std::int64_t now = serverNow();
    const auto& rows = m_snapshot->rows;
    if (rows.empty())
        return;
    const int last = int(rows.size()) - 1;
    emit dataChanged(index(0, TimeLeft), index(last, TimeLeft), {Qt::DisplayRole});
    // The tiles show the time too, through their own role on the first
    // column. Neither is the sort role: a second less on every countdown
    // changes no order worth sorting again for.
    emit dataChanged(index(0, 0), index(last, 0), {TileTimeRole});
    // A station whose heartbeat stops goes "Sin conexión" without waiting
    // for the next read.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (look(rows[i], before) != look(rows[i], now))
            emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
    }
}

void RoomModel::setOfflineAfterMs(std::int64_t ms)
{
    m_offlineAfterMs = ms;
    // Every line is announced, since any line's look may change with the new limit.
    if (!m_snapshot->rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

const StationRow* RoomModel::stationAt(int row) const
{
    if (row < 0 || row >= int(m_snapshot->rows.size()))
        return nullptr;
    // Points into the current snapshot, and a later setSnapshot can drop the data it points to, so
    // the pointer should not be kept.
    return &m_snapshot->rows[std::size_t(row)];
}

StationLook RoomModel::lookAt(int row) const
{
    const StationRow* r = stationAt(row);
    return r ? look(*r, serverNow()) : StationLook::Unknown;
}

int RoomModel::rowOf(const QString& station) const
{
    const auto& rows = m_snapshot->rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].station == station)
            return int(i);
    }
    return -1;
}

std::int64_t RoomModel::takingsTotal() const
{
    std::int64_t total = 0;
    // Added with saturatingAdd, not +, as every sum of station-written numbers here is.
    for (const StationRow& row : m_snapshot->rows)
        total = saturatingAdd(total, row.takingsToday);
    return total;
}

std::int64_t RoomModel::stillToCharge() const
{
    std::int64_t total = 0;
    // Counts only sessions that are over and unpaid with a cost above zero; *row.cost is present
    // because waitsForPayment checked it.
    for (const StationRow& row : m_snapshot->rows)
        if (waitsForPayment(row))
            total = saturatingAdd(total, *row.cost);
    return total;
}

QStringList RoomModel::doubtfulStations() const
{
    QStringList out;
    for (const StationRow& row : m_snapshot->rows) {
        // Either kind of doubt counts: values a station wrote out of range, or out-of-range
        // sessions today.
        if (!row.doubtful.isEmpty() || row.doubtfulSessionsToday > 0)
            out << row.station;
    }
    return out;
}

int RoomModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_snapshot->rows.size());
}

int RoomModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RoomModel::text(const StationRow& row, int column) const
{
    const auto number = [this](const std::optional<std::int64_t>& n) -> QVariant {
        // Missing numbers show as an empty string, and present ones are written in the model's
        // locale.
        if (!n)
            return QString();
        return m_locale.toString(qlonglong(*n));
    };
    // A doubtful value is never shown: its cell reads dudoso instead. Takings is left out here
    // because it shows its figure alongside the mark.
    if (isDoubtful(row, column) && column != Takings)
        return tr("dudoso");
    switch (column) {
    case Station:
        return row.station;
    case State: {
        const StationLook seen = look(row, serverNow());
        // faceMissing is checked first, so a line missing its face shows that even when it has
        // also been charged.
        if (faceMissing(row, seen))
            return tr("%1 · sin Lurn").arg(lookWords(seen));
        // Ended or stopped and paid: the clerk has only to free it.
        if (row.charged && (seen == StationLook::Ended || seen == StationLook::Stopped))
            return tr("%1 · cobrado").arg(lookWords(seen));
        return lookWords(seen);
    }
    case TimeLeft: {
        // An open session shows the time it has used, marked as counting up.
        if (const std::optional<std::int64_t> used = secondsUsed(row, serverNow()))
            return QStringLiteral("↑ %1").arg(formatDuration(*used));
        const std::optional<std::int64_t> left = secondsLeft(row, serverNow());
        return left ? formatDuration(*left) : QString();
    }
    case Cost:
        // Idle stations show no cost or rate even when the row still holds one.
        return row.state == QLatin1String("idle") ? QVariant(QString()) : number(row.cost);
    case Rate:
        return row.state == QLatin1String("idle") ? QVariant(QString()) : number(row.ratePerHour);
    case Started:
        if (!row.startedAtMs || row.state == QLatin1String("idle"))
            return QString();
        return QDateTime::fromMSecsSinceEpoch(*row.startedAtMs)
            .toLocalTime()
            .toString(QStringLiteral("HH:mm:ss"));
    case Takings:
        // What was charged, where the server keeps payments: a station
        // cannot write that.
        if (row.chargedToday)
            return m_locale.toString(qlonglong(*row.chargedToday));
        // Without a charged total, the station's own sum is shown with a doubtful mark rather than
        // replaced.
        if (isDoubtful(row, column))
            return tr("%1 + dudoso").arg(m_locale.toString(qlonglong(row.takingsToday)));
        return m_locale.toString(qlonglong(row.takingsToday));
    default:
        return {};
    }
}

std::optional<std::int64_t> RoomModel::endedAt(const StationRow& row) const
{
    const StationLook seen = look(row, serverNow());
    // Only ended or stopped lines have an end to count from.
    if (seen != StationLook::Ended && seen != StationLook::Stopped)
        return std::nullopt;
    if (row.endedAtMs)
        return row.endedAtMs;
    // An ended line without a recorded end falls back to its planned end, while a stopped one has
    // nothing to fall back to.
    if (seen == StationLook::Ended)
        return row.endsAtMs;
    return std::nullopt;
}

QVariant RoomModel::sortValue(const StationRow& row, int column) const
{
    const auto number = [](const std::optional<std::int64_t>& n) -> QVariant {
        return n ? QVariant(qlonglong(*n)) : QVariant();
    };
    const bool idle = row.state == QLatin1String("idle");
    switch (column) {
    case Station:
        return row.station;
    case State:
        // The attention rank is weighted by 100, so the rank orders first and the look only within
        // it: rank 1 with look 3 gives 103, which sorts before rank 2 with look 0 at 200.
        return attentionRank(look(row, serverNow())) * 100 + int(look(row, serverNow()));
    case TimeLeft: {
        const std::optional<std::int64_t> left = secondsLeft(row, serverNow());
        // Lines without time left give an invalid value, which the filter model sorts after the
        // numbers in either direction.
        return left ? QVariant(qlonglong(*left)) : QVariant();
    }
    case Cost:
        // Idle or doubtful cells sort as blanks, matching the empty or dudoso text they show.
        return idle || isDoubtful(row, column) ? QVariant() : number(row.cost);
    case Rate:
        return idle || isDoubtful(row, column) ? QVariant() : number(row.ratePerHour);
    case Started:
        return idle || isDoubtful(row, column) ? QVariant() : number(row.startedAtMs);
    case Takings:
        return qlonglong(row.takingsToday);
    default:
        return {};
    }
}

QVariant RoomModel::data(const QModelIndex& index, int role) const
{
    const StationRow* row = stationAt(index.row());
    // Any index outside the snapshot or the columns gets an empty value for every role.
    if (!row || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(*row, index.column());
    case Qt::BackgroundRole:
        // The whole line in its state's colour: it reads across the row and
        // stays visible on a selected line (see the table's delegate).
        if (isDoubtful(*row, index.column()))
            return QBrush(QColor(0xff, 0xd0, 0x90)); // doubtful: orange
        return QBrush(lookColour(look(*row, serverNow())));
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    case LookRole:
        return int(look(*row, serverNow()));
    case SortRole:
        return sortValue(*row, index.column());
    case TileTimeRole: {
        // Time left while a session runs; once it has ended, how long ago,
        // counting up ("+0:05:12"), in the same room as the time left.
        const std::optional<std::int64_t> ended = endedAt(*row);
        // The span is clamped at 0, so an end that lies ahead of the server's time shows +0 rather
        // than a negative span; milliseconds are cut to whole seconds.
        if (ended)
            return QStringLiteral("+%1").arg(
                formatDuration(std::max<std::int64_t>(0, serverNow() - *ended) / 1000));
        return text(*row, TimeLeft);
    }
    case TileToolTipRole: {
        QString words = lookWords(look(*row, serverNow()));
        if (const std::optional<std::int64_t> ended = endedAt(*row))
            words += QStringLiteral(" ") + sinceEndWords(ended, serverNow());
        return QStringLiteral("%1: %2").arg(row->station, words);
    }
    case TileCostRole:
        return text(*row, Cost);
    case Qt::TextAlignmentRole:
        if (index.column() == Station || index.column() == State)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // The first case that matches wins, in this order: host, doubtful takings, missing face,
        // then out-of-range values.
        if (index.column() == Station && !row->host.isEmpty())
            return row->host;
        if (index.column() == Takings && isDoubtful(*row, Takings))
            return tr("Sesiones de hoy con un importe o un final fuera de rango: %1. No se "
                      "suman en la caja.")
                .arg(row->doubtfulSessionsToday);
        if (index.column() == State && faceMissing(*row, look(*row, serverNow())))
            return tr("Lurn no está abierto en la sesión del cliente (lo han cerrado o no ha "
                      "arrancado). El tiempo sigue contando y la sesión acabará a su hora.");
        if ((index.column() == State || isDoubtful(*row, index.column())) &&
            !row->doubtful.isEmpty())
            return tr("El puesto escribió valores fuera de rango (%1): no se muestran ni se "
                      "suman.")
                .arg(row->doubtful);
        return {};
    default:
        return {};
    }
}

QVariant RoomModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Station:
        return tr("Puesto");
    case State:
        return tr("Estado");
    case TimeLeft:
        return tr("Tiempo restante");
    case Cost:
        return tr("Coste");
    case Rate:
        return tr("Tarifa/hora");
    case Started:
        return tr("Inicio");
    case Takings:
        return tr("Caja hoy");
    default:
        return {};
    }
}
