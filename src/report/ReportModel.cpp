/*
 * Presents a shared, read-only vector of session records as a flat table, one column per shown
 * field. setRows swaps the whole vector inside a model reset, so views reread everything; this
 * model never copies or edits the rows. For each record, data() asks doubtfulColumns which stored
 * fields it distrusts, and shownDoubtful maps those fields to shown columns. Such cells read
 * "dudoso", and they and the Reason cell get an orange background, black text and a tooltip saying
 * the session is left out of the totals. Number columns are right-aligned and written with
 * m_locale.
 */
#include "report/ReportModel.h"

#include "report/ReportData.h"
#include "report/ReportFigures.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace {

// fromMSecsSinceEpoch gives local time, so the shown time is the UTC instant as read on this
// computer, in the locale's short date-time format.
QString shownTime(const QLocale& locale, std::int64_t utcMs)
{
    return locale.toString(QDateTime::fromMSecsSinceEpoch(utcMs), QLocale::ShortFormat);
}

// Whether a shown column rests on one of the doubtful stored ones.
bool shownDoubtful(int column, const QStringList& doubtful)
{
    // Minutes is marked when either ended_at or last_seen_at is doubtful. Station, Start and
    // Reason always get false here; data() marks Reason on its own for any doubtful record.
    switch (column) {
    case ReportModel::End:
        return doubtful.contains(QLatin1String("ended_at"));
    case ReportModel::Minutes:
        return doubtful.contains(QLatin1String("ended_at")) ||
               doubtful.contains(QLatin1String("last_seen_at"));
    case ReportModel::Rate:
        return doubtful.contains(QLatin1String("rate_per_hour"));
    case ReportModel::Cost:
        return doubtful.contains(QLatin1String("cost"));
    default:
        return false;
    }
}

} // namespace

// Starts with an empty shared vector, so m_rows is never null and rowCount and data work before
// the first setRows.
ReportModel::ReportModel(QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::make_shared<const std::vector<SessionRecord>>())
{
}

void ReportModel::setRows(std::shared_ptr<const std::vector<SessionRecord>> rows)
{
    // A reset rather than row inserts, because the whole vector is replaced; views drop their
    // selection and reread every row.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows->size());
}

int ReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index that points past the end of the rows now held.
    if (!index.isValid() || index.row() >= int(m_rows->size()))
        return {};
    const SessionRecord& r = (*m_rows)[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole) {
        const bool number =
            index.column() == Minutes || index.column() == Rate || index.column() == Cost;
        return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter) |
                                   (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    // Only these roles are answered; every other role gets an empty value.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::BackgroundRole &&
        role != Qt::ForegroundRole)
        return {};
    // Worked out again on each call, so each cell of a record pays for it.
    const QStringList doubtful = doubtfulColumns(r);
    // The styling roles apply only to a doubtful record, and then only on Reason or on a cell that
    // rests on a doubtful field. Example: doubtful = {"cost"} colours Cost and Reason, and Station
    // stays plain.
    if (role != Qt::DisplayRole) {
        if (doubtful.isEmpty() ||
            (index.column() != Reason && !shownDoubtful(index.column(), doubtful)))
            return {};
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(0xff, 0xd0, 0x90));
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::black);
        // Only the tool tip role reaches this point; it names the doubtful stored fields, such as
        // "(ended_at, cost)".
        return tr("El puesto escribió valores fuera de rango (%1): la sesión no se suma en los "
                  "totales.")
            .arg(doubtful.join(QStringLiteral(", ")));
    }
    // A doubtful cell's value is not shown at all, only the word.
    if (shownDoubtful(index.column(), doubtful))
        return tr("dudoso");
    switch (index.column()) {
    case Station:
        return r.station;
    case Start:
        return shownTime(m_locale, r.startedAtMs);
    case End:
        // A session with no end yet shows an empty End cell.
        return r.endedAtMs ? shownTime(m_locale, *r.endedAtMs) : QString();
    case Minutes:
        return wholeNumberText(m_locale, shownMinutes(r));
    case Rate:
        return wholeNumberText(m_locale, r.ratePerHour);
    case Cost:
        return wholeNumberText(m_locale, r.cost);
    case Reason:
        // Reason is never replaced by "dudoso" above, so it keeps the end reason and adds the
        // mark.
        if (!doubtful.isEmpty())
            return tr("%1 (dudoso)").arg(endReasonText(r.endReason));
        return endReasonText(r.endReason);
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header and every non-display role fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Station:
        return tr("Puesto");
    case Start:
        return tr("Inicio");
    case End:
        return tr("Fin");
    case Minutes:
        return tr("Minutos");
    case Rate:
        return tr("Tarifa/hora");
    case Cost:
        return tr("Importe");
    case Reason:
        return tr("Final");
    default:
        return {};
    }
}
