/*
 * Loads the lurn-chart library on the first call of any of the three functions below and keeps
 * three of its entry points, or the last load error. Without the module, createTakingsChart
 * returns a label named "chartMissing" in the chart's place. showTakings and chartLegendRoom
 * recognise that label by its name and fall back without calling the module.
 */
#include "report/ChartModule.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QStringList>

namespace {

using Create = QWidget* (*)(QWidget*);
using Show = void (*)(QWidget*, const TakingsChartData&);
using Room = int (*)(const QWidget*);

struct Module
{
    Create create = nullptr;
    Show show = nullptr;
    Room room = nullptr;
    QString error;
};

const Module& module()
{
    // The lambda runs only once, on the first call. Its result, a failure included, is kept for
    // the rest of the program and never retried.
    static const Module loaded = [] {
        Module m;
        QStringList dirs;
        // Search order: $LURN_MODULE_DIR first when set, then the executable's directory, then the
        // install directory.
        if (const QString dir = qEnvironmentVariable("LURN_MODULE_DIR"); !dir.isEmpty())
            dirs << dir;
        dirs << QCoreApplication::applicationDirPath() << QStringLiteral(LURN_MODULE_DIR);
        for (const QString& dir : dirs) {
            QLibrary library(dir + QStringLiteral("/lurn-chart"));
            if (!library.load()) {
                m.error = library.errorString();
                continue;
            }
            m.create = reinterpret_cast<Create>(library.resolve("lurnCreateTakingsChart"));
            m.show = reinterpret_cast<Show>(library.resolve("lurnShowTakingsChart"));
            m.room = reinterpret_cast<Room>(library.resolve("lurnTakingsLegendRoom"));
            // All three symbols are needed. A library lacking any of them is dropped and the next
            // directory is tried, so error keeps the reason from the last directory tried.
            if (m.create && m.show && m.room)
                break;
            m.error = library.errorString();
            m.create = nullptr;
            m.show = nullptr;
            m.room = nullptr;
        }
        return m;
    }();
    return loaded;
}

} // namespace

QWidget* createTakingsChart(QWidget* parent)
{
    const Module& m = module();
    if (m.create)
        return m.create(parent);
    auto* missing = new QLabel(
        QCoreApplication::translate("ChartModule", "El gráfico no está disponible: ") + m.error,
        parent);
    missing->setObjectName(QStringLiteral("chartMissing"));
    missing->setWordWrap(true);
    missing->setAlignment(Qt::AlignCenter);
    return missing;
}

void showTakings(QWidget* chart, const TakingsChartData& data)
{
    const Module& m = module();
    // Both the module and a real chart are needed: the placeholder label is never handed to the
    // module.
    if (m.show && chart->objectName() != QLatin1String("chartMissing"))
        m.show(chart, data);
}

int chartLegendRoom(const QWidget* chart)
{
    const Module& m = module();
    if (m.room && chart->objectName() != QLatin1String("chartMissing"))
        return m.room(chart);
    // With no module, 1000 stands for "room for every row".
    return 1000;
}
