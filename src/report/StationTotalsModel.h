#pragma once

#include "report/ReportFigures.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <vector>

// "Por puesto": each station's sessions, minutes and takings in the range,
// and its share of the takings. Sorted by any column (a click on its header);
// the order chosen stays when the next load comes in.
class StationTotalsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The takings first after the name: a narrow window shows them without scrolling.
    enum Column { Station, Cost, Share, Sessions, Minutes, ColumnCount };

    explicit StationTotalsModel(QObject* parent = nullptr);

    void setRows(std::vector<StationTotal> rows);
    const std::vector<StationTotal>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<StationTotal> m_rows;
    QLocale m_locale;
    int m_sortColumn = Station;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
