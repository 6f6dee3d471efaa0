#include "report/chart/TakingsChart.h"

#include "report/ReportFigures.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QLegend>
#include <QStackedBarSeries>

#include <algorithm>

namespace {

// Colours told apart by most eyes, also side by side in a stack; "otros" is grey.
constexpr QRgb kColours[] = {0x4e79a7, 0xf28e2b, 0x59a14f, 0xe15759, 0xb07aa1,
                             0xedc948, 0x76b7b2, 0xff9da7, 0x9c755f};
constexpr QRgb kOthers = 0xa0a0a0;

} // namespace

TakingsChart::TakingsChart(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName(QStringLiteral("takingsChart"));
    setRenderHint(QPainter::Antialiasing, false);
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

void TakingsChart::show(const TakingsChartData& data)
{
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    if (!data.emptyText.isEmpty() || data.series.empty()) {
        c->setTitle(data.emptyText);
        c->legend()->setVisible(false);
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
        set->setBorderColor(fill.darker(130));
        series->append(set);
    }
    c->addSeries(series);
    // A legend for more than one series: a station alone is named in the title.
    c->legend()->setVisible(data.series.size() > 1);
    if (data.series.size() == 1)
        c->setTitle(c->title() + QStringLiteral(" · ") + data.series.front().name);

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
    QChartView::resizeEvent(event);
    fitLabels();
}

void TakingsChart::fitLabels()
{
    const auto axes = chart()->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.front());
    if (!x || x->count() == 0)
        return;
    const QFontMetrics metrics(x->labelsFont());
    int widest = 0;
    for (const QString& label : x->categories())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // The plot's width before the chart lays itself out again: the view's,
    // less the value axis and the legend.
    const qreal plot = chart()->plotArea().width() > 0 ? chart()->plotArea().width()
                                                       : qreal(width()) * 0.7;
    x->setLabelsAngle(plot / x->count() < widest + 6 ? -90 : 0);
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
