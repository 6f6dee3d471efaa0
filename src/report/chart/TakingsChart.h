#pragma once

#include <QWidget>

class QChart;
class QChartView;
class QVBoxLayout;
struct TakingsChartData;

// The takings per day or month as stacked bars: a colour for each of the top
// stations, one for the rest ("otros"), and beside them a legend that names
// every series drawn. The legend is made of the window's own labels, laid out
// like any other: its rows are never cut, and the report asks how many it has
// room for (legendRoom) before it chooses how many stations to draw apart.
// With nothing to draw, the chart says so in words in place of an empty axis.
class TakingsChart final : public QWidget
{
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr);

    void show(const TakingsChartData& data);
    // How many rows the legend has room for at the chart's present height.
    int legendRoom() const;

    QChart* chart() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Day numbers lie, month names stand, when the bars are too narrow for them.
    void fitLabels();
    int legendRowHeight() const;

    QChartView* m_view;
    QWidget* m_legend;
    QVBoxLayout* m_rows;
    QString m_title; // the chart's title, before the axis' moves into it
};
