// The console's rules and its model, without a display or a server.
#include "console/RefusalWords.h"
#include "console/RoomCommand.h"
#include "console/RoomFilterModel.h"
#include "console/RoomModel.h"
#include "console/RoomOrder.h"
#include "console/StationStatus.h"
#include "language/Language.h"
#include "rules/StoredValueBounds.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A fixed server instant shared by every row and call below, so no result depends on the wall
// clock and each duration is an offset from it.
constexpr std::int64_t kNow = 1'765'360'800'000LL; // 2025-12-10 10:00 UTC

// Builds a station row relative to kNow: updatedAgoMs is how long before now it was last written
// (negative puts the write ahead of now), and endsAtMs is set only when endsInMs is given. Rate,
// cost and start stay fixed so each test changes just the field it checks.
StationRow row(const QString& name, const QString& state, std::int64_t updatedAgoMs = 1000,
               std::optional<std::int64_t> endsInMs = std::nullopt)
{
    StationRow r;
    r.station = name;
    r.state = state;
    r.updatedAtMs = kNow - updatedAgoMs;
    if (endsInMs)
        r.endsAtMs = kNow + *endsInMs;
    r.startedAtMs = kNow - 600'000;
    r.ratePerHour = 120;
    r.cost = 20;
    return r;
}

// The snapshot's server time is always kNow; the local time is passed separately to setSnapshot,
// which is how serverClockGapIsKept can set the two clocks apart.
RoomSnapshotPtr snapshot(std::vector<StationRow> rows)
{
    auto s = std::make_shared<RoomSnapshot>();
    s->rows = std::move(rows);
    s->serverNowMs = kNow;
    return s;
}

} // namespace

// Each `_data` slot fills a table, and QtTest runs the slot of the same name once per table row,
// reading the columns with QFETCH.
class TestRoomRules final : public QObject
{
    Q_OBJECT
private slots:
    void stateWords_data();
    void stateWords();
    void timeLeft_data();
    void timeLeft();
    void commandFields_data();
    void commandFields();
    void snapshotChangesRowsInPlace();
    void stationsComingResetTheModel();
    void tickTouchesTimeLeftOnly();
    void tickShowsAQuietStationOffline();
    void serverClockGapIsKept();
    void storedValuesAreChecked_data();
    void storedValuesAreChecked();
    void theTotalNeverWraps();
    void namesInNaturalOrder_data();
    void namesInNaturalOrder();
    void attentionComesFirst();
    void theFilterPicksStations_data();
    void theFilterPicksStations();
    void theRoomIsSortedByAnyColumn_data();
    void theRoomIsSortedByAnyColumn();
    void sinceTheEnd_data();
    void sinceTheEnd();
    void changedLinesComeInRuns();
    void refusalsInTheConsolesWords_data();
    void refusalsInTheConsolesWords();
};

// The 45 s quiet limit is checked on both sides: 45 000 ms stays live and 45 001 ms is offline.
// "idle and old" shows that quiet wins over whatever state is stored.
void TestRoomRules::stateWords_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("updatedAgoMs");
    QTest::addColumn<QString>("words");
    QTest::newRow("idle") << "idle" << qint64(1000) << "Libre";
    QTest::newRow("running") << "running" << qint64(1000) << "En uso";
    QTest::newRow("warning") << "warning" << qint64(1000) << "Aviso";
    QTest::newRow("ended") << "ended" << qint64(1000) << "Tiempo agotado";
    QTest::newRow("stopped") << "stopped" << qint64(1000) << "Parado";
    QTest::newRow("45 s old is still live") << "running" << qint64(45'000) << "En uso";
    QTest::newRow("just over 45 s old") << "running" << qint64(45'001) << "Sin conexión";
    QTest::newRow("idle and old") << "idle" << qint64(600'000) << "Sin conexión";
    QTest::newRow("unknown state") << "dancing" << qint64(1000) << "Desconocido";
    // A station's clock ahead of the server's must not count as quiet.
    QTest::newRow("updated in the future") << "running" << qint64(-5000) << "En uso";
}

// Chains row, stationLook at kNow and lookWords, so each table row checks both the look chosen and
// its wording.
void TestRoomRules::stateWords()
{
    QFETCH(QString, state);
    QFETCH(qint64, updatedAgoMs);
    QFETCH(QString, words);
    QCOMPARE(lookWords(stationLook(row(QStringLiteral("PC-01"), state, updatedAgoMs), kNow)),
             words);
}

// Time left rounds up to whole seconds: 59 001 ms is shown as 60 s, "0:01:00", and 1 ms as
// "0:00:01". Past the end it clamps to zero. Hours do not wrap at 24: 25 × 3 600 000 + 61 000 = 90
// 061 000 ms gives "25:01:01". Stopped, ended and idle rows show nothing, even with an end set.
void TestRoomRules::timeLeft_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("endsInMs");
    QTest::addColumn<QString>("shown"); // empty: no time left shown
    QTest::newRow("an hour") << "running" << qint64(3'600'000) << "1:00:00";
    QTest::newRow("a part second rounds up") << "running" << qint64(59'001) << "0:01:00";
    QTest::newRow("last part second") << "warning" << qint64(1) << "0:00:01";
    QTest::newRow("at the end") << "running" << qint64(0) << "0:00:00";
    QTest::newRow("past the end, not negative") << "running" << qint64(-5000) << "0:00:00";
    QTest::newRow("more than a day after added time")
        << "running" << qint64(25LL * 3'600'000 + 61'000) << "25:01:01";
    QTest::newRow("stopped keeps no time left") << "stopped" << qint64(3'600'000) << "";
    QTest::newRow("ended keeps no time left") << "ended" << qint64(-1000) << "";
    QTest::newRow("idle") << "idle" << qint64(3'600'000) << "";
}

// secondsLeft returns an optional. An empty one maps to the empty string, so "nothing shown" and a
// real duration are compared the same way.
void TestRoomRules::timeLeft()
{
    QFETCH(QString, state);
    QFETCH(qint64, endsInMs);
    QFETCH(QString, shown);
    // Written 1000 ms ago, well inside the 45 s limit, so the row's look stays live.
    const auto left = secondsLeft(row(QStringLiteral("PC-01"), state, 1000, endsInMs), kNow);
    QCOMPARE(left ? formatDuration(*left) : QString(), shown);
    // A running row without an end shows nothing rather than inventing one.
    QVERIFY(!secondsLeft(row(QStringLiteral("PC-01"), state), kNow));
}

// The range is inclusive: 23 passes for 0..23 and 24 is refused. A refused field returns 0
// together with its problem words. Added minutes may be negative, and 1441 is one past the 1440
// minutes of a day.
void TestRoomRules::commandFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty is zero") << "" << 0 << 23 << 0 << "";
    QTest::newRow("hours at the top") << "23" << 0 << 23 << 23 << "";
    QTest::newRow("hours over") << "24" << 0 << 23 << 0 << "Fuera de rango";
    QTest::newRow("letters") << "1h" << 0 << 59 << 0 << "Número inválido";
    QTest::newRow("hex as the main window reads it") << "$1F" << 0 << 59 << 31 << "";
    QTest::newRow("negative added minutes")
        << "-30" << kAddMinutesRange.min << kAddMinutesRange.max << -30 << "";
    QTest::newRow("added minutes over a day")
        << "1441" << kAddMinutesRange.min << kAddMinutesRange.max << 0 << "Fuera de rango";
}

// The problem comes back through the out parameter, which stays empty when the text is accepted.
void TestRoomRules::commandFields()
{
    QFETCH(QString, text);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QString, problem);
    // Starts empty, so an accepted field is proved to leave it empty.
    QString said;
    QCOMPARE(checkCommandField(text, FieldRange{min, max}, said), value);
    QCOMPARE(said, problem);
}

// A second snapshot with the same stations in the same order updates rows in place. There is no
// reset, and a single dataChanged covers only the row that differs: PC-03 at index 2. Its end 120
// 000 ms ahead reads "0:02:00".
void TestRoomRules::snapshotChangesRowsInPlace()
{
    RoomModel model;
    model.setSnapshot(snapshot({row("PC-01", "idle"), row("PC-02", "running", 1000, 60'000),
                                row("PC-03", "idle")}),
                      kNow);
    // The spies are attached after the first snapshot, so only the second snapshot's signals are
    // counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    StationRow busy = row("PC-03", "running", 1000, 120'000);
    busy.cost = 5;
    model.setSnapshot(snapshot({row("PC-01", "idle"), row("PC-02", "running", 1000, 60'000), busy}),
                      kNow);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1); // PC-03 alone
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(model.index(2, RoomModel::State).data().toString(), QStringLiteral("En uso"));
    QCOMPARE(model.index(2, RoomModel::TimeLeft).data().toString(), QStringLiteral("0:02:00"));
}

// A station added to the room is found at its new row, and its takings join the total: 150 + 250 =
// 400.
void TestRoomRules::stationsComingResetTheModel()
{
    RoomModel model;
    model.setSnapshot(snapshot({row("PC-01", "idle")}), kNow);
    StationRow a = row("PC-01", "idle");
    a.takingsToday = 150;
    StationRow b = row("PC-02", "idle");
    b.takingsToday = 250;
    model.setSnapshot(snapshot({a, b}), kNow);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf(QStringLiteral("PC-02")), 1);
    QCOMPARE(model.takingsTotal(), std::int64_t(400));
}

// With 100 running rows, a tick one second on emits exactly two ranges: the TimeLeft column over
// rows 0..99, then column 0 over rows 0..99 limited to TileTimeRole. An end at 3 600 000 ms minus
// the 1000 ms elapsed leaves 3599 s, shown as "0:59:59".
void TestRoomRules::tickTouchesTimeLeftOnly()
{
    RoomModel model;
    std::vector<StationRow> rows;
    // Names are zero-padded to three digits, so i = 7 gives "PC-007".
    for (int i = 0; i < 100; ++i)
        rows.push_back(row(QStringLiteral("PC-%1").arg(i, 3, 10, QLatin1Char('0')), "running", 1000,
                           3'600'000));
    model.setSnapshot(snapshot(rows), kNow);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.tick(kNow + 1000);
    // The time-left column, and the tiles' time (one role of the first
    // column): never whole rows.
    QCOMPARE(changed.count(), 2);
    // A dataChanged signal carries topLeft, bottomRight and roles as arguments 0, 1 and 2.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, RoomModel::TimeLeft));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(99, RoomModel::TimeLeft));
    QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changed.at(1).at(1).toModelIndex(), model.index(99, 0));
    QCOMPARE(changed.at(1).at(2).value<QList<int>>(), QList<int>{RoomModel::TileTimeRole});
    QCOMPARE(model.index(0, RoomModel::TimeLeft).data().toString(), QStringLiteral("0:59:59"));
}

// The row was written 40 000 ms before now, under the 45 s limit. A tick at +6000 makes it 46 000
// ms quiet, so its state turns to "Sin conexión" and a third signal spans the whole line up to
// ColumnCount - 1.
void TestRoomRules::tickShowsAQuietStationOffline()
{
    RoomModel model;
    model.setSnapshot(snapshot({row("PC-01", "running", 40'000, 3'600'000)}), kNow);
    QCOMPARE(model.index(0, RoomModel::State).data().toString(), QStringLiteral("En uso"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.tick(kNow + 6000);
    QCOMPARE(model.index(0, RoomModel::State).data().toString(), QStringLiteral("Sin conexión"));
    QCOMPARE(changed.count(), 3); // the time left and the tiles' time, then the whole line
    QCOMPARE(changed.at(2).at(1).toModelIndex(), model.index(0, RoomModel::ColumnCount - 1));
}

void TestRoomRules::serverClockGapIsKept()
{
    // The counter PC's clock is an hour behind the server's: the time left
    // still counts from the server's clock.
    RoomModel model;
    // The local clock is 3 600 000 ms behind the server's. The model keeps that gap from
    // setSnapshot and applies it on each tick: 600 000 ms left reads "0:10:00", and 60 s of local
    // time later it reads "0:09:00".
    const std::int64_t localNow = kNow - 3'600'000;
    model.setSnapshot(snapshot({row("PC-01", "running", 1000, 600'000)}), localNow);
    QCOMPARE(model.index(0, RoomModel::TimeLeft).data().toString(), QStringLiteral("0:10:00"));
    model.tick(localNow + 60'000);
    QCOMPARE(model.index(0, RoomModel::TimeLeft).data().toString(), QStringLiteral("0:09:00"));
}

// Each case writes one field, and `doubtful` is the stored column expected to be flagged, or empty
// when the value is accepted. The bound constants themselves pass, while one past them, any
// negative and INT64_MAX are refused. Only ends too far ahead and writes too far ahead count as
// doubtful.
void TestRoomRules::storedValuesAreChecked_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<qlonglong>("value"); // for times: ms from the server's now
    QTest::addColumn<QString>("doubtful");
    QTest::newRow("cost zero") << "cost" << 0LL << "";
    QTest::newRow("cost at a day of the top rate") << "cost" << qlonglong(kMaxStoredCost) << "";
    QTest::newRow("cost past it") << "cost" << qlonglong(kMaxStoredCost + 1) << "cost";
    QTest::newRow("cost negative") << "cost" << -1LL << "cost";
    QTest::newRow("cost at 2^63 - 1") << "cost" << qlonglong(INT64_MAX) << "cost";
    QTest::newRow("length 23:59:59") << "planned" << qlonglong(kMaxStoredSeconds) << "";
    QTest::newRow("length a day") << "planned" << qlonglong(kMaxStoredSeconds + 1)
                                  << "planned_seconds";
    QTest::newRow("length negative") << "planned" << -1LL << "planned_seconds";
    QTest::newRow("rate negative") << "rate" << -1LL << "rate_per_hour";
    QTest::newRow("end in a day") << "ends" << qlonglong(kMaxStoredSeconds * 1000) << "";
    QTest::newRow("end in two days") << "ends" << 2 * 86'400'000LL << "ends_at";
    // An end roughly ten years back is still accepted, since only a future end past the limit is
    // flagged.
    QTest::newRow("end long past") << "ends" << -3'650 * 86'400'000LL << "";
    QTest::newRow("written a minute ahead") << "updated" << 60'000LL << "";
    QTest::newRow("written an hour ahead") << "updated" << 3'600'000LL << "updated_at";
}

void TestRoomRules::storedValuesAreChecked()
{
    QFETCH(QString, column);
    QFETCH(qlonglong, value);
    QFETCH(QString, doubtful);
    // The base row is sound: live, ending in 10 minutes, with 3600 s planned. Only the field
    // written below can therefore be flagged.
    StationRow r = row("PC-01", "running", 1000, 600'000);
    r.plannedSeconds = 3600;
    if (column == QLatin1String("cost"))
        r.cost = value;
    else if (column == QLatin1String("planned"))
        r.plannedSeconds = value;
    else if (column == QLatin1String("rate"))
        r.ratePerHour = value;
    else if (column == QLatin1String("ends"))
        r.endsAtMs = kNow + value;
    else if (column == QLatin1String("updated"))
        r.updatedAtMs = kNow + value;
    // Works on r in place, naming the column in r.doubtful. For cost, as checked below, it also
    // drops the value.
    checkStoredValues(r, kNow);
    QCOMPARE(r.doubtful, doubtful);
    // A doubtful value is not kept to be shown or counted.
    if (column == QLatin1String("cost"))
        QCOMPARE(r.cost.has_value(), doubtful.isEmpty());
    // A flagged updated_at makes the row Offline, so a row claiming a future write can never look
    // live.
    if (column == QLatin1String("updated") && !doubtful.isEmpty())
        QCOMPARE(stationLook(r, kNow), StationLook::Offline);
    // The same row through the model must appear in doubtfulStations, and a flagged cost cell must
    // read "dudoso".
    RoomModel model;
    model.setSnapshot(snapshot({r}), kNow);
    QCOMPARE(model.doubtfulStations().isEmpty(), doubtful.isEmpty());
    if (column == QLatin1String("cost"))
        QCOMPARE(model.index(0, RoomModel::Cost).data().toString() == QLatin1String("dudoso"),
                 !doubtful.isEmpty());
}

// (INT64_MAX - 5) + 10 would overflow by 5. The total instead stops at INT64_MAX.
void TestRoomRules::theTotalNeverWraps()
{
    StationRow a = row("PC-01", "idle");
    StationRow b = row("PC-02", "idle");
    a.takingsToday = INT64_MAX - 5;
    b.takingsToday = 10;
    RoomModel model;
    model.setSnapshot(snapshot({a, b}), kNow);
    QCOMPARE(model.takingsTotal(), INT64_MAX);
}

// Each pair must sort first before second. Digit runs compare as numbers and letters ignore case.
// A padded 009 still precedes 10, and equal numbers put the one with fewer zeros first. The last
// pair's numbers exceed 64 bits and still order as numbers.
void TestRoomRules::namesInNaturalOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("2 before 10") << "PC2"
                                 << "PC10";
    QTest::newRow("10 before 100") << "PC10"
                                   << "PC100";
    QTest::newRow("99 before 100") << "PC99"
                                   << "PC100";
    QTest::newRow("padded as its number") << "PC-009"
                                          << "PC-10";
    QTest::newRow("case does not count") << "pc3"
                                         << "PC4";
    QTest::newRow("letters before longer") << "PC"
                                           << "PC1";
    QTest::newRow("prefix decides first") << "AULA-9"
                                          << "PC-1";
    QTest::newRow("number then suffix") << "PC2a"
                                        << "PC2b";
    QTest::newRow("fewer zeros first") << "PC2"
                                       << "PC02";
    QTest::newRow("a number beyond 64 bits") << "PC99999999999999999999"
                                             << "PC100000000000000000000";
}

// Checks both directions and equality with itself, so the comparison stays consistent for sorting.
void TestRoomRules::namesInNaturalOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(compareStationNames(first, second) < 0);
    QVERIFY(compareStationNames(second, first) > 0);
    QCOMPARE(compareStationNames(first, first), 0);
}

void TestRoomRules::attentionComesFirst()
{
    // Ended, then the notice, then out of touch; the rest by name.
    std::vector<StationRow> rows = {
        row("PC1", "idle"),
        row("PC2", "running", 1000, 600'000),
        row("PC3", "running", 10 * 60'000, 600'000), // quiet: out of touch
        row("PC4", "warning", 1000, 60'000),
        row("PC10", "ended"),
        row("PC11", "stopped"),
        row("PC20", "warning", 1000, 60'000),
    };
    RoomModel model;
    model.setSnapshot(snapshot(rows), kNow);
    RoomFilterModel shown(&model);
    // Lists station names in the proxy's current order, so the model's own row order never enters
    // the result.
    const auto order = [&shown] {
        QStringList names;
        for (int i = 0; i < shown.rowCount(); ++i)
            names << shown.stationAt(i);
        return names.join(QLatin1Char(' '));
    };
    // Without attention first, names sort naturally: PC10 comes after PC4 rather than after PC1.
    QCOMPARE(order(), QStringLiteral("PC1 PC2 PC3 PC4 PC10 PC11 PC20"));
    // The groups are ended (PC10), then warning (PC4, PC20), then offline (PC3, quiet for 10 min
    // against the 45 s limit), then the rest by name.
    shown.setAttentionFirst(true);
    QCOMPARE(order(), QStringLiteral("PC10 PC4 PC20 PC3 PC1 PC2 PC11"));
    // Sorted the other way round, what needs the clerk stays on top.
    shown.sort(RoomModel::Station, Qt::DescendingOrder);
    // Descending reverses names only within each group, and the groups keep their order.
    QCOMPARE(order(), QStringLiteral("PC10 PC20 PC4 PC3 PC11 PC2 PC1"));
    // A station whose time runs out while shown moves up at once.
    shown.sort(RoomModel::Station, Qt::AscendingOrder);
    // PC1 turning ended is picked up from the new snapshot alone, with no further sort call.
    rows[0] = row("PC1", "ended");
    model.setSnapshot(snapshot(rows), kNow);
    QCOMPARE(order(), QStringLiteral("PC1 PC10 PC4 PC20 PC3 PC2 PC11"));
}

// The name filter trims spaces and matches any part of the name in any case. The look filter uses
// -1 for "any", and the two filters combine, both needing to match.
void TestRoomRules::theFilterPicksStations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("look"); // -1: any
    QTest::addColumn<QString>("shown");
    QTest::newRow("everything") << "" << -1 << "AULA-3 PC1 PC2 PC10";
    QTest::newRow("a piece of the name, any case") << "pc1" << -1 << "PC1 PC10";
    QTest::newRow("spaces around") << "  aula " << -1 << "AULA-3";
    QTest::newRow("one state") << "" << int(StationLook::Running) << "AULA-3 PC2";
    QTest::newRow("state and name") << "aula" << int(StationLook::Running) << "AULA-3";
    QTest::newRow("nothing matches") << "zz" << -1 << "";
    QTest::newRow("time up") << "" << int(StationLook::Ended) << "PC10";
}

void TestRoomRules::theFilterPicksStations()
{
    QFETCH(QString, name);
    QFETCH(int, look);
    QFETCH(QString, shown);
    RoomModel model;
    model.setSnapshot(snapshot({row("AULA-3", "running", 1000, 60'000), row("PC1", "idle"),
                                row("PC10", "ended"), row("PC2", "running", 1000, 60'000)}),
                      kNow);
    RoomFilterModel filtered(&model);
    filtered.setNameFilter(name);
    // A negative look clears the state filter to nullopt.
    filtered.setLookFilter(look < 0 ? std::nullopt : std::optional(StationLook(look)));
    QStringList names;
    for (int i = 0; i < filtered.rowCount(); ++i)
        names << filtered.stationAt(i);
    QCOMPARE(names.join(QLatin1Char(' ')), shown);
}

// PC2 costs 10, PC10 costs 9, and idle PC1 sorts last in both directions. For time left, PC2 has
// 60 s, PC10 has 120 s and PC1 has none. Takings are equal for all three, so name breaks the tie
// even when sorting down.
void TestRoomRules::theRoomIsSortedByAnyColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << int(RoomModel::Station) << int(Qt::AscendingOrder) << "PC1 PC2 PC10";
    QTest::newRow("name, down") << int(RoomModel::Station) << int(Qt::DescendingOrder)
                                << "PC10 PC2 PC1";
    // Costs as numbers (9 before 10), blanks (a free station) last.
    QTest::newRow("cost") << int(RoomModel::Cost) << int(Qt::AscendingOrder) << "PC10 PC2 PC1";
    QTest::newRow("cost, down, blank still last")
        << int(RoomModel::Cost) << int(Qt::DescendingOrder) << "PC2 PC10 PC1";
    QTest::newRow("time left") << int(RoomModel::TimeLeft) << int(Qt::AscendingOrder)
                               << "PC2 PC10 PC1";
    QTest::newRow("takings, ties by name")
        << int(RoomModel::Takings) << int(Qt::AscendingOrder) << "PC1 PC2 PC10";
    QTest::newRow("takings down, ties still by name")
        << int(RoomModel::Takings) << int(Qt::DescendingOrder) << "PC1 PC2 PC10";
}

// Rows go in as PC1, PC10, PC2, so the result shows the sort and not the input order.
void TestRoomRules::theRoomIsSortedByAnyColumn()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QString, expected);
    StationRow pc1 = row("PC1", "idle");
    StationRow pc2 = row("PC2", "running", 1000, 60'000);
    StationRow pc10 = row("PC10", "running", 1000, 120'000);
    pc2.cost = 10;
    pc10.cost = 9;
    RoomModel model;
    model.setSnapshot(snapshot({pc1, pc10, pc2}), kNow);
    RoomFilterModel sorted(&model);
    sorted.sort(column, Qt::SortOrder(order));
    QStringList names;
    for (int i = 0; i < sorted.rowCount(); ++i)
        names << sorted.stationAt(i);
    QCOMPARE(names.join(QLatin1Char(' ')), expected);
}

// Minutes are floored: 5 min 59 s reads "hace 5 min", and 80 min reads "hace 1 h 20 min". Under a
// minute has its own words, and an end ahead of now gives nothing.
void TestRoomRules::sinceTheEnd_data()
{
    QTest::addColumn<qint64>("agoMs");
    QTest::addColumn<QString>("words");
    QTest::newRow("just now") << qint64(30'000) << "hace menos de 1 min";
    QTest::newRow("minutes") << qint64(5 * 60'000 + 59'000) << "hace 5 min";
    QTest::newRow("hours") << qint64(80 * 60'000) << "hace 1 h 20 min";
    QTest::newRow("ahead: nothing") << qint64(-60'000) << "";
}

void TestRoomRules::sinceTheEnd()
{
    QFETCH(qint64, agoMs);
    QFETCH(QString, words);
    // No end at all also gives the empty string.
    QCOMPARE(sinceEndWords(kNow - agoMs, kNow), words);
    QCOMPARE(sinceEndWords(std::nullopt, kNow), QString());
}

// A room whose every cost moved is one change for the views; lines apart
// are changes apart.
void TestRoomRules::changedLinesComeInRuns()
{
    std::vector<StationRow> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(row(QStringLiteral("PC-%1").arg(i, 3, 10, QLatin1Char('0')), "running", 1000,
                           3'600'000));
    RoomModel model;
    model.setSnapshot(snapshot(rows), kNow);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Every cost goes from 20 to 21, so all 100 rows differ and yield a single range, 0..99.
    for (StationRow& r : rows)
        r.cost = *r.cost + 1;
    model.setSnapshot(snapshot(rows), kNow);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 99);
    changed.clear();
    // Rows 2 and 3 are adjacent and form one run, 2..3. Row 99 stands apart as 99..99.
    rows[2].cost = 1;
    rows[3].cost = 1;
    rows[99].cost = 1;
    model.setSnapshot(snapshot(rows), kNow);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 99);
    QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 99);
}

// In Spanish, the station's own words pass through. Elsewhere a known code is shown in the
// console's language. An empty or unknown code falls back to the station's words. Rows marked "*"
// only need some text that differs from the station's empty answer.
void TestRoomRules::refusalsInTheConsolesWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("answer"); // the station's Spanish words
    QTest::addColumn<QString>("shown");
    QTest::newRow("es: the station's words") << "es"
                                             << "no_countdown"
                                             << "No hay cuenta atrás en marcha"
                                             << "No hay cuenta atrás en marcha";
    QTest::newRow("en: by its code") << "en"
                                     << "no_countdown"
                                     << "No hay cuenta atrás en marcha"
                                     << "No countdown is running";
    QTest::newRow("ca: by its code") << "ca"
                                     << "out_of_range"
                                     << "Fuera de rango"
                                     << "Fora de límits";
    QTest::newRow("en: an older station, no code") << "en"
                                                   << ""
                                                   << "Fuera de rango"
                                                   << "Fuera de rango";
    QTest::newRow("en: a code this console does not know") << "en"
                                                           << "future_reason"
                                                           << "Algo nuevo"
                                                           << "Algo nuevo";
    // Every code a station gives has words here.
    for (const char* code :
         {"other_station", "expired", "no_password", "invalid_number", "out_of_range", "no_rate",
          "bad_rate", "no_countdown", "less_than_used", "empty_message", "message_too_long",
          "unknown_kind", "running_already"})
        QTest::addRow("known: %s", code) << "en" << code << ""
                                         << "*";
}

void TestRoomRules::refusalsInTheConsolesWords()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    // useLanguage is process-wide. The guard brings back "es" even when a failed comparison
    // returns early, so later rows start in Spanish.
    useLanguage(language);
    const auto back = qScopeGuard([] { useLanguage(QStringLiteral("es")); });
    const QString words = refusalWords(code, answer);
    // The code is printed on failure, so the message names the code that has no words.
    if (shown == QLatin1String("*"))
        QVERIFY2(!words.isEmpty() && words != answer, qPrintable(code));
    else
        QCOMPARE(words, shown);
}

// QTEST_MAIN supplies main and runs every slot. The .moc include is needed because this Q_OBJECT
// class is defined in the .cpp.
QTEST_MAIN(TestRoomRules)
#include "TestRoomRules.moc"
