#pragma once

#include <QListView>
#include <QStyledItemDelegate>

// The room as tiles: one per station (name and time left, its state in words
// and colour, cost so far and time since the end), sized so that the whole
// room fits the view when it can, and never smaller than its words.
class RoomTileView final : public QListView
{
    Q_OBJECT
public:
    explicit RoomTileView(QWidget* parent = nullptr);

    // The smallest tile whose words all show, in this language and font.
    QSize minimumTileSize() const;
    void setModel(QAbstractItemModel* model) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTiles();
};

// A tile's painting.
class TileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The tile's state in words with how long ago it ended.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The table's cells: a selected line keeps its state's colour (darker, with
// a frame) instead of the selection's flat colour hiding it.
class RowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
