#pragma once

#include <QChartView>

struct TakingsChartData;

// The takings per day or month as stacked bars: a colour for each of the top
// stations, one for the rest ("otros"). With nothing to draw, the chart says
// so in words in place of an empty axis.
class TakingsChart final : public QChartView
{
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr);

    void show(const TakingsChartData& data);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Day numbers lie, month names stand, when the bars are too narrow for them.
    void fitLabels();
};
