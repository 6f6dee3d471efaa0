// "Sala" with 100 stations on the screen it opens on, in every language:
// at 1366×768 the whole room shows as tiles without scrolling, and at
// QT_SCALE_FACTOR=2 (a second run of this test, on a 1600×1000 screen)
// nothing is off-screen. No tile is smaller than its words, the table's
// headers are not cut. The geometry is checked here; the screenshots it
// leaves in its working directory are for a person to look at.
#include "RoomTables.h"
#include "console/ConsoleWindow.h"
#include "console/RoomFilterModel.h"
#include "console/RoomModel.h"
#include "console/RoomViews.h"
#include "language/Language.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

constexpr int kWaitMs = 20000;

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

class TestRoomFits final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theRoomFits_data();
    void theRoomFits();

private:
    QSqlQuery sql(const QString& text);
};

QSqlQuery TestRoomFits::sql(const QString& text)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("owner"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("owner"));
        db.setHostName(env("LURN_PG_HOST"));
        db.setDatabaseName(QStringLiteral("cafe"));
        db.setUserName(QStringLiteral("lurn"));
        db.open();
    }
    QSqlQuery q(db);
    if (!q.exec(text))
        qWarning() << "SQL failed:" << text << q.lastError().text();
    return q;
}

void TestRoomFits::initTestCase()
{
    QVERIFY(!env("LURN_PG_HOST").isEmpty());
    for (const char* statement : kRoomTables)
        QVERIFY(sql(QString::fromUtf8(statement)).isActive());
    // A Saturday's room: every state, the longest names last.
    QVERIFY(sql(QStringLiteral(
                    "INSERT INTO stations (station, host, state, started_at, planned_seconds,"
                    " ends_at, rate_per_hour, cost, updated_at)"
                    " SELECT 'PC' || i, 'host' || i,"
                    "  (ARRAY['idle','running','warning','ended','stopped'])[1 + i % 5],"
                    "  now() - interval '50 minutes', 7200,"
                    "  CASE WHEN i % 5 = 3 THEN now() - interval '7 minutes'"
                    "   ELSE now() + interval '70 minutes' END, 150, 12345,"
                    "  CASE WHEN i % 17 = 0 THEN now() - interval '10 minutes' ELSE now() END"
                    " FROM generate_series(1, 100) i"))
                .isActive());
}

void TestRoomFits::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("owner"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("owner"));
}

void TestRoomFits::theRoomFits_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("es") << "es";
    QTest::newRow("en") << "en";
    QTest::newRow("ca") << "ca";
}

void TestRoomFits::theRoomFits()
{
    QFETCH(QString, language);
    useLanguage(language);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect onScreen = screen->geometry();
    const bool scaled = screen->devicePixelRatio() > 1.5;
    ConsoleWindow window(
        QStringLiteral("postgresql://lurn@/cafe?host=%1").arg(env("LURN_PG_HOST")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(window.shown().rowCount(), 100, kWaitMs);
    QTest::qWait(500); // laid out once more with the room in it

    // Nothing off-screen: the window with its frame, and every button.
    QVERIFY2(onScreen.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(onScreen.width())
                            .arg(onScreen.height())));
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window) || b->window() != &window)
            continue;
        const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
        QVERIFY2(onScreen.contains(global),
                 qPrintable(b->objectName() + QLatin1Char(' ') + b->text()));
        // The window's own area: no button under another line or clipped.
        const QRect inWindow(b->mapTo(&window, QPoint(0, 0)), b->size());
        QVERIFY2(window.rect().contains(inWindow), qPrintable(b->text()));
    }

    // No tile smaller than its words.
    auto* tiles = window.findChild<RoomTileView*>(QStringLiteral("roomTiles"));
    QVERIFY(tiles->isVisible());
    const QSize least = tiles->minimumTileSize();
    QVERIFY2(tiles->gridSize().width() >= least.width() &&
                 tiles->gridSize().height() >= least.height(),
             qPrintable(QStringLiteral("tiles %1x%2, their words need %3x%4")
                            .arg(tiles->gridSize().width())
                            .arg(tiles->gridSize().height())
                            .arg(least.width())
                            .arg(least.height())));
    // At 1366×768 the whole room in view, no tile cut by the view's edge.
    int whole = 0;
    const QRect view = tiles->viewport()->rect();
    for (int row = 0; row < window.shown().rowCount(); ++row) {
        const QRect r = tiles->visualRect(window.shown().index(row, 0));
        if (view.contains(r))
            ++whole;
        else if (!scaled)
            QFAIL(qPrintable(QStringLiteral("%1 is not whole in view (%2,%3 %4x%5 in %6x%7)")
                                 .arg(window.shown().stationAt(row))
                                 .arg(r.x())
                                 .arg(r.y())
                                 .arg(r.width())
                                 .arg(r.height())
                                 .arg(view.width())
                                 .arg(view.height())));
    }
    qInfo("%s, scale %g: %d of 100 tiles whole in view, tiles %dx%d, window %dx%d",
          qPrintable(language), screen->devicePixelRatio(), whole, tiles->gridSize().width(),
          tiles->gridSize().height(), window.width(), window.height());
    if (scaled)
        QVERIFY(tiles->verticalScrollBar()->isVisible() || whole == 100);
    const QString shot =
        QStringLiteral("room-%1-scale%2.png").arg(language).arg(int(screen->devicePixelRatio()));
    QVERIFY(screen->grabWindow(0).save(shot));

    // The table: the takings' header whole with a line selected.
    window.showTiles(false);
    auto* table = window.findChild<QTableView*>(QStringLiteral("roomTable"));
    window.selectStation(QStringLiteral("PC7"));
    QTest::qWait(300); // shown and painted, for the screenshot
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    for (int c = 0; c < RoomModel::ColumnCount; ++c) {
        const QString words =
            window.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY2(table->columnWidth(c) >= QFontMetrics(bold).horizontalAdvance(words) + 8,
                 qPrintable(words));
    }
    QVERIFY(screen->grabWindow(0).save(
        QStringLiteral("table-%1-scale%2.png").arg(language).arg(int(screen->devicePixelRatio()))));
}

QTEST_MAIN(TestRoomFits)
#include "TestRoomFits.moc"
