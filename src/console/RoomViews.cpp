/*
 * Shows the room as coloured tiles and paints the table's selected lines. RoomTileView measures
 * the smallest tile that holds the widest state words, a sample name with a time, and a sample
 * cost. fitTiles then picks the grid size again whenever the view resizes or the model's rows
 * change. TileDelegate fills each grid cell less the gap, reading the look, time, cost and tooltip
 * from RoomModel's roles. RowDelegate repaints only selected cells, keeping the line's state
 * colour.
 */
#include "console/RoomViews.h"

#include "console/RoomModel.h"
#include "console/StationStatus.h"

#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace {

// kPad is the inner margin on each side of a tile's text; kGap is taken off each grid cell so that
// neighbouring tiles do not touch.
constexpr int kPad = 3;
constexpr int kGap = 3; // between tiles

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

RoomTileView::RoomTileView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("roomTiles"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TileDelegate(this));
    // A first grid before any model is set; setModel and every resize replace it through fitTiles.
    setGridSize(minimumTileSize());
}

QSize RoomTileView::minimumTileSize() const
{
    const QFontMetrics plain(font());
    const QFontMetrics bold(boldOf(font()));
    int words = 0;
    for (StationLook look : {StationLook::Idle, StationLook::Running, StationLook::Warning,
                             StationLook::Ended, StationLook::Stopped, StationLook::Waiting,
                             StationLook::Lapsed, StationLook::Offline})
        words = std::max(words, plain.horizontalAdvance(lookWords(look)));
    const int gap = plain.horizontalAdvance(QStringLiteral("  "));
    // The first line needs a bold sample name, two spaces and the widest time; the third line
    // needs a sample cost. The height is one bold line and two plain ones.
    const int first = bold.horizontalAdvance(QStringLiteral("PC-100")) + gap +
                      plain.horizontalAdvance(QStringLiteral("+0:00:00"));
    const int third = plain.horizontalAdvance(QStringLiteral("99.999"));
    const int width = std::max({words, first, third}) + 2 * kPad + kGap;
    const int height = bold.height() + 2 * plain.height() + 2 * kPad + kGap;
    return QSize(width, height);
}

void RoomTileView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    // Rows added or removed, a reset and a layout change can each alter the tile count, so each
    // one refits.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &RoomTileView::fitTiles);
    connect(model, &QAbstractItemModel::modelReset, this, &RoomTileView::fitTiles);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RoomTileView::fitTiles);
    fitTiles();
}

void RoomTileView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    fitTiles();
}

void RoomTileView::fitTiles()
{
    // The whole room in view when it can be, its tiles as large as the view
    // allows (up to twice the smallest); otherwise the smallest tiles and a
    // scroll bar.
    const QSize least = minimumTileSize();
    // An empty room, or no model, counts as one tile.
    const int count = model() ? std::max(model()->rowCount(), 1) : 1;
    // QListView lays the tiles out leaving room for its vertical scroll bar
    // (which shows during a layout that has not fitted yet): so does this.
    const int width = viewport()->width() - 1 -
                      (verticalScrollBar()->isVisible()
                           ? 0
                           : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    const int height = viewport()->height() - 1;
    QSize grid = least;
    // Columns at the smallest tile, then the rows they need: 100 tiles in 7 columns need 15 rows.
    const int columns = std::max(1, width / least.width());
    const int rows = (count + columns - 1) / columns;
    // Tiles grow only when every row fits at the smallest height; otherwise the grid stays at the
    // least size and the view scrolls.
    if (rows * least.height() <= height) {
        // Fewest columns that still fit, so that tiles grow wide rather than
        // leave a blank band on the right.
        int fewest = columns;
        while (fewest > 1) {
            // Rows needed with one column fewer, as a ceiling; the loop stops at the first count
            // that would overflow. E.g. 12 tiles, 6 columns, room for 3 rows: 5 columns need 3
            // rows, 4 need 3, 3 need 4, so fewest stays 4.
            const int r = (count + fewest - 2) / (fewest - 1);
            if (r * least.height() > height)
                break;
            --fewest;
        }
        const int r = (count + fewest - 1) / fewest;
        // Each tile takes its share of the width and height, capped at twice the smallest;
        // expandedTo keeps a share that rounds down from going below least.
        grid = QSize(std::min(width / fewest, 2 * least.width()),
                     std::min(height / r, 2 * least.height()));
        grid = grid.expandedTo(least);
    }
    // The grid is set only when it changes, so repeated calls with the same result do nothing.
    if (grid != gridSize())
        setGridSize(grid);
}

QSize TileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const auto* view = qobject_cast<const QListView*>(option.widget);
    // The tile is the grid cell less kGap each way, which leaves the gap between neighbours;
    // without a QListView a fixed 120 by 60 cell is used.
    const QSize grid = view ? view->gridSize() : QSize(120, 60);
    return grid - QSize(kGap, kGap);
}

bool TileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Returning true marks the event handled, so the base delegate shows no tooltip of its own.
    QToolTip::showText(event->globalPos(), index.data(RoomModel::TileToolTipRole).toString(), view);
    return true;
}

void TileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const auto look = StationLook(index.data(RoomModel::LookRole).toInt());
    const QRect tile = option.rect.adjusted(0, 0, -1, -1);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    QColor fill = RoomModel::lookColour(look);
    // A selected tile gets a darker fill and a 3 px outline in the palette's highlight colour; any
    // other tile gets a 1 px outline darker than its fill.
    if (selected)
        fill = fill.darker(118);
    painter->setPen(selected ? QPen(option.palette.color(QPalette::Highlight), 3)
                             : QPen(fill.darker(140), 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(tile.adjusted(1, 1, -1, -1), 4, 4);
    if (option.state & QStyle::State_HasFocus)
        painter->drawRect(tile.adjusted(3, 3, -3, -3));

    const QRect inner = tile.adjusted(kPad, kPad, -kPad, -kPad);
    const QFont plainFont = option.font;
    const QFont boldFont = boldOf(option.font);
    const QFontMetrics plain(plainFont);
    const QFontMetrics bold(boldFont);
    painter->setPen(Qt::black);

    // Name (bold) and the time (left, or since the end); the state; the cost.
    const QString name = index.sibling(index.row(), RoomModel::Station).data().toString();
    const QString time = index.data(RoomModel::TileTimeRole).toString();
    QRect r(inner.x(), inner.y(), inner.width(), bold.height());
    painter->setFont(plainFont);
    // The time's width plus one average character is held back from the name, so a long name is
    // cut in its middle rather than running under the time.
    const int timeWidth =
        time.isEmpty() ? 0 : plain.horizontalAdvance(time) + plain.averageCharWidth();
    painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, time);
    painter->setFont(boldFont);
    painter->drawText(r.adjusted(0, 0, -timeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      bold.elidedText(name, Qt::ElideMiddle, r.width() - timeWidth));
    painter->setFont(plainFont);
    r = QRect(inner.x(), r.bottom() + 1, inner.width(), plain.height());
    const QString state = index.sibling(index.row(), RoomModel::State).data().toString();
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                      plain.elidedText(state, Qt::ElideRight, r.width()));
    r = QRect(inner.x(), r.bottom() + 1, inner.width(), plain.height());
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(RoomModel::TileCostRole).toString());
    painter->restore();
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Selected: the state's colour, darker, framed in the selection's colour
    // above and below, and the text left black.
    const auto look = StationLook(index.data(RoomModel::LookRole).toInt());
    QColor fill = index.data(Qt::BackgroundRole).value<QBrush>().color();
    if (!fill.isValid())
        fill = RoomModel::lookColour(look);
    painter->save();
    // A 2 px line one pixel below the top and another on the bottom edge frame the whole line,
    // with no upright edges between its cells.
    painter->fillRect(option.rect, fill.darker(118));
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
    painter->drawLine(option.rect.topLeft() + QPoint(0, 1), option.rect.topRight() + QPoint(0, 1));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_Selected;
    plain.backgroundBrush = Qt::NoBrush;
    initStyleOption(&plain, index);
    // initStyleOption fills backgroundBrush from the model's background role, so it is cleared
    // again here; with Selected dropped, the style draws the text and icon with no highlight of
    // its own over the darkened fill.
    plain.backgroundBrush = Qt::NoBrush;
    plain.state &= ~QStyle::State_Selected;
    plain.palette.setColor(QPalette::Text, Qt::black);
    const QWidget* widget = option.widget;
    // Without a widget, only the darkened fill and frame are drawn, with no text.
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
}
