#include "report/chart/TakingsChart.h"

#include "report/ReportFigures.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QStackedBarSeries>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colours told apart by most eyes, also side by side in a stack; "otros" is grey.
constexpr QRgb kColours[] = {0x4e79a7, 0xf28e2b, 0x59a14f, 0xe15759, 0xb07aa1,
                             0xedc948, 0x76b7b2, 0xff9da7, 0x9c755f};
constexpr QRgb kOthers = 0xa0a0a0;
constexpr int kLegendSpacing = 2;
constexpr int kLegendMargin = 8;
constexpr int kSwatch = 12;

// A legend's row: the series' colour and its name (a long one cut short,
// whole in its tip).
QWidget* legendRow(const QString& name, const QColor& colour, int widest)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("legendRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* swatch = new QLabel;
    swatch->setFixedSize(kSwatch, kSwatch);
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("legendName"));
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, widest));
    label->setToolTip(name);
    layout->addWidget(swatch);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

TakingsChart::TakingsChart(QWidget* parent)
    : QWidget(parent), m_view(new QChartView(new QChart)), m_legend(new QWidget),
      m_rows(new QVBoxLayout(m_legend))
{
    setObjectName(QStringLiteral("takingsChart"));
    m_view->setObjectName(QStringLiteral("takingsChartView"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_legend->setObjectName(QStringLiteral("takingsLegend"));
    m_rows->setContentsMargins(4, kLegendMargin, 8, kLegendMargin);
    m_rows->setSpacing(kLegendSpacing);
    m_rows->addStretch(1);
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setVisible(false);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_legend);
}

QChart* TakingsChart::chart() const
{
    return m_view->chart();
}

int TakingsChart::legendRowHeight() const
{
    return std::max(kSwatch, fontMetrics().height());
}

int TakingsChart::legendRoom() const
{
    const int room = height() - 2 * kLegendMargin + kLegendSpacing;
    return std::max(0, room / (legendRowHeight() + kLegendSpacing));
}

void TakingsChart::show(const TakingsChartData& data)
{
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (!data.emptyText.isEmpty() || data.series.empty()) {
        c->setTitle(data.emptyText);
        m_legend->hide();
        return;
    }
    c->setTitle(data.byMonth ? QCoreApplication::translate("TakingsChart", "Recaudación por mes")
                             : QCoreApplication::translate("TakingsChart", "Recaudación por día"));

    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.85);
    int colour = 0;
    for (const ChartSeries& s : data.series) {
        auto* set = new QBarSet(s.name);
        QList<qreal> values;
        values.reserve(qsizetype(s.values.size()));
        for (std::int64_t v : s.values)
            values << qreal(v);
        set->append(values);
        const QColor fill(s.others ? kOthers : kColours[colour++ % std::size(kColours)]);
        set->setColor(fill);
        // Not the theme's white border: a slice thinner than its border
        // would be drawn white, and a bar of many thin ones would look empty.
        set->setBorderColor(fill.darker(130));
        series->append(set);
        m_rows->insertWidget(m_rows->count() - 1,
                             legendRow(s.name, fill, fontMetrics().averageCharWidth() * 16));
    }
    c->addSeries(series);
    // A legend for more than one series: a station alone is named in the title.
    m_legend->setVisible(data.series.size() > 1);
    if (data.series.size() == 1)
        c->setTitle(c->title() + QStringLiteral(" · ") + data.series.front().name);
    m_title = c->title();

    auto* x = new QBarCategoryAxis;
    x->append(data.labels);
    x->setTitleText(data.axisTitle);
    x->setGridLineVisible(false);
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    // The amounts on the value axis as the locale writes them: a category
    // axis whose labels stand on their values.
    auto* y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setStartValue(-1e-9);
    for (qsizetype i = 0; i < data.tickLabels.size() && std::size_t(i) < data.ticks.size(); ++i)
        y->append(data.tickLabels.at(i), qreal(data.ticks[std::size_t(i)]));
    y->setRange(0, data.ticks.empty() ? 1.0 : qreal(std::max<std::int64_t>(data.ticks.back(), 1)));
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    fitLabels();
}

void TakingsChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLabels();
}

void TakingsChart::fitLabels()
{
    const auto axes = chart()->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.front());
    if (!x || x->count() == 0)
        return;
    // The plot's width before the chart lays itself out again: the view's,
    // less the value axis.
    const qreal plot = chart()->plotArea().width() > 0 ? chart()->plotArea().width()
                                                       : qreal(m_view->width()) * 0.8;
    const qreal bar = plot / x->count();
    // Qt Charts cuts a label to "…" well before it touches the next one:
    // across a bar it wants half as much again as the label's width, turned
    // on its side as much again as its height. Day numbers stand, a smaller
    // font before they are turned; month names turn.
    QFont font = this->font();
    for (const qreal scale : {1.0, 0.8, 0.65}) {
        font.setPointSizeF(this->font().pointSizeF() * scale);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& label : x->categories())
            widest = std::max(widest, metrics.horizontalAdvance(label));
        // The chart gives its bottom axis about a third of its height.
        const bool across = bar >= widest * 1.5 + 8;
        const bool turned = bar >= metrics.height() * 1.5 + 8 &&
                            widest <= m_view->height() / 3 - metrics.height() * 2;
        const bool last = scale < 0.7;
        if (across || turned || last) {
            x->setLabelsFont(font);
            x->setLabelsAngle(across ? 0 : -90);
            // Short of room even so: the axis' title (the month, the year)
            // moves up into the chart's.
            const bool crowded = last && !across && !turned;
            x->setTitleVisible(!crowded);
            chart()->setTitle(crowded ? m_title + QStringLiteral(" · ") + x->titleText() : m_title);
            return;
        }
    }
}

// The module's entry points, looked up by name when the report first needs a
// chart (see ChartModule).
extern "C" Q_DECL_EXPORT QWidget* lurnCreateTakingsChart(QWidget* parent)
{
    return new TakingsChart(parent);
}

extern "C" Q_DECL_EXPORT void lurnShowTakingsChart(QWidget* chart, const TakingsChartData& data)
{
    static_cast<TakingsChart*>(chart)->show(data);
}

extern "C" Q_DECL_EXPORT int lurnTakingsLegendRoom(const QWidget* chart)
{
    return static_cast<const TakingsChart*>(chart)->legendRoom();
}
