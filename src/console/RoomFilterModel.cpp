#include "console/RoomFilterModel.h"

#include "console/RoomModel.h"

RoomFilterModel::RoomFilterModel(RoomModel* room, QObject* parent)
    : QSortFilterProxyModel(parent), m_room(room)
{
    setSourceModel(room);
    setSortRole(RoomModel::SortRole);
    // A change of state (the look) may move a line or hide it; the seconds
    // ticking down carry neither role and move nothing.
    setFilterRole(RoomModel::LookRole);
    setDynamicSortFilter(true);
    sort(RoomModel::Station, Qt::AscendingOrder);
}

void RoomFilterModel::setNameFilter(const QString& piece)
{
    if (m_filter.name == piece)
        return;
    m_filter.name = piece;
    invalidateFilter();
}

void RoomFilterModel::setLookFilter(std::optional<StationLook> look)
{
    if (m_filter.look == look)
        return;
    m_filter.look = look;
    invalidateFilter();
}

void RoomFilterModel::setAttentionFirst(bool on)
{
    if (m_attentionFirst == on)
        return;
    m_attentionFirst = on;
    invalidate();
}

QString RoomFilterModel::stationAt(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    const StationRow* r = source.isValid() ? m_room->stationAt(source.row()) : nullptr;
    return r ? r->station : QString();
}

int RoomFilterModel::rowOf(const QString& station) const
{
    const int source = m_room->rowOf(station);
    if (source < 0)
        return -1;
    const QModelIndex shown = mapFromSource(m_room->index(source, 0));
    return shown.isValid() ? shown.row() : -1;
}

bool RoomFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const StationRow* r = m_room->stationAt(sourceRow);
    return r && m_filter.accepts(r->station, m_room->lookAt(sourceRow));
}

bool RoomFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const StationRow* a = m_room->stationAt(left.row());
    const StationRow* b = m_room->stationAt(right.row());
    if (!a || !b)
        return false;
    const StationLook lookA = m_room->lookAt(left.row());
    const StationLook lookB = m_room->lookAt(right.row());
    // What needs the clerk stays on top whichever way a column is sorted:
    // the view turns lessThan around for a descending order.
    const bool descending = sortOrder() == Qt::DescendingOrder;
    if (m_attentionFirst && attentionRank(lookA) != attentionRank(lookB))
        return (attentionRank(lookA) < attentionRank(lookB)) != descending;
    const int column = left.column();
    if (column != RoomModel::Station) {
        const QVariant va = left.data(RoomModel::SortRole);
        const QVariant vb = right.data(RoomModel::SortRole);
        if (va != vb) {
            // Blank cells after the numbers, either way.
            if (!va.isValid() || !vb.isValid())
                return va.isValid() != descending;
            if (column == RoomModel::State)
                return va.toInt() < vb.toInt();
            return va.toLongLong() < vb.toLongLong();
        }
    }
    // Ties, and the name column itself, in natural order.
    return stationBefore(a->station, lookA, b->station, lookB, false) !=
           (descending && column != RoomModel::Station);
}
