#pragma once

#include "console/RoomOrder.h"

#include <QSortFilterProxyModel>

class RoomModel;

// The room as the clerk asked to see it: filtered by name and state, in
// natural order or by any column, with what needs attention first when
// asked. The tiles and the table both show this one model.
class RoomFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit RoomFilterModel(RoomModel* room, QObject* parent = nullptr);

    void setNameFilter(const QString& piece);
    void setLookFilter(std::optional<StationLook> look);
    const RoomFilter& filter() const { return m_filter; }
    void setAttentionFirst(bool on);
    bool attentionFirst() const { return m_attentionFirst; }

    // The station on a line of this model, or empty.
    QString stationAt(int row) const;
    int rowOf(const QString& station) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    RoomModel* m_room;
    RoomFilter m_filter;
    bool m_attentionFirst = false;
};
