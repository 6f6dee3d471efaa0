// The service's records around its countdown: what it notes of the face and
// of the desktop it ended reaches the record on the server and the station's
// row. ServiceRecords runs here in the test's process, on a real SQLite file
// and a private PostgreSQL server set up by the script, with clocks that move
// only when told to.
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "records/RecordKeeper.h"
#include "records/RecordsSettings.h"
#include "remote/RemoteTestSupport.h"
#include "service/ServiceRecords.h"
#include "service/StationCountdown.h"
#include "settings/SettingsIO.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kDatabase = QStringLiteral("servicerecords");
constexpr int kTimeoutMs = 60'000;

class FakeClock final : public platform::Clock
{
public:
    DayFraction now() const override { return m_now; }
    std::int64_t utcMs() const override { return m_utcMs; }
    std::string bootId() const override { return "fake-boot"; }
    void advanceMs(double ms)
    {
        m_now += ms / kMillisecondsPerDay;
        m_utcMs += std::int64_t(ms);
    }

private:
    DayFraction m_now = 46'000.25;
    // Now, so that the server takes its times for a station's.
    std::int64_t m_utcMs = QDateTime::currentMSecsSinceEpoch();
};

} // namespace

class TestServiceRecords final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void faceAbsenceOnRecordAndRow();
    void desktopEndedOnTheEndedRecord();

private:
    QString session(const QString& column) const;

    FakeClock m_clock;
    std::unique_ptr<Sql> m_admin;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StationCountdown> m_countdown;
    std::unique_ptr<ServiceRecords> m_records;
};

void TestServiceRecords::initTestCase()
{
    platform::services().clock = &m_clock;
    QVERIFY(setUpCafeWithRoles(kDatabase));
    m_admin = std::make_unique<Sql>(QStringLiteral("postgres"), kDatabase);
    // The set-up leaves a stop pending for PC01, which the link would carry out.
    QCOMPARE(m_admin->value(QStringLiteral("DELETE FROM commands")), QStringLiteral("2"));
}

void TestServiceRecords::cleanupTestCase()
{
    platform::services().clock = nullptr;
}

void TestServiceRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString config = m_dir->filePath(QStringLiteral("lurnd.conf"));
    {
        platform::SettingsStore store(platform::SettingsStore::FilePath{config});
        StoredSettings settings;
        settings.rate1 = QStringLiteral("600");
        settings.password = QStringLiteral("secreta");
        saveSettings(store, settings);
        saveRecordsSettings(store,
                            {QStringLiteral("PC01"), uri(QStringLiteral("lurn_pc01"), kDatabase)});
    }
    m_countdown = std::make_unique<StationCountdown>(m_dir->filePath(QStringLiteral("countdown")));
    m_records = std::make_unique<ServiceRecords>(*m_countdown, config, m_dir->path());
    QVERIFY(m_records->link());
    StationCountdown::Numbers numbers;
    numbers.hours = 1;
    numbers.rate1 = 600;
    m_countdown->start(numbers, {});
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("end_reason")), QStringLiteral("running"),
                              kTimeoutMs);
}

void TestServiceRecords::cleanup()
{
    m_records.reset();
    m_countdown.reset();
    m_dir.reset();
}

QString TestServiceRecords::session(const QString& column) const
{
    return m_admin->value(QStringLiteral("SELECT coalesce((%1)::text, 'null') FROM sessions"
                                         " WHERE id = '%2'")
                              .arg(column, m_countdown->countdown().id()));
}

void TestServiceRecords::faceAbsenceOnRecordAndRow()
{
    const QString row = QStringLiteral("SELECT coalesce(face_present::text, 'null') FROM stations"
                                       " WHERE station = 'PC01'");
    // The program alone says nothing of a face; the service says so once told.
    m_clock.advanceMs(10'000);
    m_records->noteFacePresent(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(row), QStringLiteral("true"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("face_absent_seconds")), QStringLiteral("0"),
                              kTimeoutMs);

    m_clock.advanceMs(5'000);
    m_records->noteFacePresent(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(row), QStringLiteral("false"), kTimeoutMs);
    m_clock.advanceMs(20'000);
    m_records->noteFacePresent(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->value(row), QStringLiteral("true"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("face_absent_seconds")), QStringLiteral("20"),
                              kTimeoutMs);

    // Gone again until the stop: the stretch up to the end counts too.
    m_records->noteFacePresent(false);
    m_clock.advanceMs(7'000);
    m_countdown->stop();
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("end_reason || ' ' || face_absent_seconds")),
                              QStringLiteral("stopped 27"), kTimeoutMs);
    QCOMPARE(session(QStringLiteral("desktop_ended_at")), QStringLiteral("null"));
}

void TestServiceRecords::desktopEndedOnTheEndedRecord()
{
    m_clock.advanceMs(30'000);
    m_countdown->stop();
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("end_reason")), QStringLiteral("stopped"),
                              kTimeoutMs);
    const QString ended = session(QStringLiteral("ended_at"));
    m_clock.advanceMs(60'000);
    m_records->noteDesktopEnded(false);
    QTRY_COMPARE_WITH_TIMEOUT(session(QStringLiteral("desktop_all_gone")), QStringLiteral("false"),
                              kTimeoutMs);
    QCOMPARE(session(QStringLiteral("desktop_ended_at - ended_at")), QStringLiteral("00:01:00"));
    // Once: a second report changes nothing, and the session's end stays.
    m_records->noteDesktopEnded(true);
    QVERIFY(m_records->keeper().waitUntilSent(kTimeoutMs));
    QCOMPARE(session(QStringLiteral("desktop_all_gone")), QStringLiteral("false"));
    QCOMPARE(session(QStringLiteral("ended_at")), ended);
}

QTEST_GUILESS_MAIN(TestServiceRecords)
#include "TestServiceRecords.moc"
