/*
 * Serves per-station totals to Qt views as a flat table of five columns. setRows replaces the rows
 * and sort reorders them. Both sort by the column and direction kept in m_sortColumn and
 * m_sortOrder, so a click on a header still holds when the next load arrives. columnKey turns the
 * model's column numbers into the key that sortStationTotals takes. data formats numbers through
 * m_locale and aligns the name left and the figures right.
 */
#include "report/StationTotalsModel.h"

namespace {

// Any number outside the four figure columns sorts by station name, Station itself included.
StationColumn columnKey(int column)
{
    switch (column) {
    case StationTotalsModel::Sessions:
        return StationColumn::Sessions;
    case StationTotalsModel::Minutes:
        return StationColumn::Minutes;
    case StationTotalsModel::Cost:
        return StationColumn::Cost;
    case StationTotalsModel::Share:
        return StationColumn::Share;
    default:
        return StationColumn::Station;
    }
}

} // namespace

StationTotalsModel::StationTotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

void StationTotalsModel::setRows(std::vector<StationTotal> rows)
{
    // The sort runs inside the reset, so views never see the rows unsorted.
    beginResetModel();
    m_rows = std::move(rows);
    sortStationTotals(m_rows, columnKey(m_sortColumn), m_sortOrder == Qt::DescendingOrder);
    endResetModel();
}

int StationTotalsModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StationTotalsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StationTotalsModel::data(const QModelIndex& index, int role) const
{
    // An index whose row is past the end yields an empty value.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter) |
                                   (index.column() == Station ? Qt::AlignLeft : Qt::AlignRight));
    if (role != Qt::DisplayRole)
        return {};
    const StationTotal& t = m_rows[std::size_t(index.row())];
    switch (index.column()) {
    case Station:
        return t.station;
    case Sessions:
        return wholeNumberText(m_locale, t.sessions);
    case Minutes:
        return wholeNumberText(m_locale, t.minutes);
    case Cost:
        return wholeNumberText(m_locale, t.cost);
    case Share:
        // Per cent to a tenth: a hundred stations take about one each.
        return tr("%1 %").arg(m_locale.toString(t.share * 100, 'f', 1));
    default:
        return {};
    }
}

QVariant StationTotalsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Station:
        return tr("Puesto");
    case Sessions:
        return tr("Sesiones");
    case Minutes:
        return tr("Minutos");
    case Cost:
        return tr("Importe");
    case Share:
        return tr("Parte");
    default:
        return {};
    }
}

void StationTotalsModel::sort(int column, Qt::SortOrder order)
{
    // Any other column leaves both the rows and the remembered order unchanged.
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The rows are reordered in place between the two layout signals, so views redraw them without
    // a full reset.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortStationTotals(m_rows, columnKey(column), order == Qt::DescendingOrder);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
