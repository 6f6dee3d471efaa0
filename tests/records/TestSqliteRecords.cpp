// The records on this computer: a real SQLite file in a temporary directory.
#include "RecordsTestSupport.h"
#include "platform/SettingsStore.h"
#include "records/DriverLibraries.h"
#include "records/RecordKeeper.h"
#include "records/RecordsSettings.h"
#include "records/SqliteRecordStore.h"
#include "report/ReportLoader.h"
#include "settings/SettingsIO.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The same instant as in the report test: 10:00 UTC on the 10th.
constexpr std::int64_t kTen = 1'765'360'800'000LL; // 2025-12-10 10:00 UTC

// Builds an id in UUID form whose last group is n zero-padded to 12 digits; uuid(3) ends in
// 000000000003, and different n give different ids.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Replaces the file's whole content. A failing QVERIFY returns only from this helper, so the
// failure is reported but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A SQLite database made by sqlite3's own rules, not ours.
void makeDatabase(const QString& path, const QStringList& statements)
{
    // The connection gets its own name and is added and removed within this function.
    const QString name = QStringLiteral("maker");
    {
        // The inner block destroys db before removeDatabase, because Qt expects no QSqlDatabase
        // for a connection to remain when that connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // Stops at the first statement that fails and prints it.
        for (const QString& s : statements)
            QVERIFY2(QSqlQuery(db).exec(s), qPrintable(s));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// No file of this process can be opened while it lives (EMFILE), as when a
// program has used up its file handles.
class NoNewFiles final
{
public:
    // Lowers only the soft limit on open files, to one above the highest descriptor now open. It
    // then fills every free descriptor below that with /dev/null, so the next open of any kind
    // fails with EMFILE.
    NoNewFiles()
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        int highest = 0;
        for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
            highest = std::max(highest, fd.toInt());
        rlimit tight = m_old;
        // If 9 is the highest open descriptor, the limit becomes 10 and only descriptors 0 to 9
        // can exist.
        tight.rlim_cur = rlim_t(highest + 1);
        setrlimit(RLIMIT_NOFILE, &tight);
        // The handles closed below the highest would be taken again.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_fillers.push_back(fd);
    }
    // Closes the fillers and then restores the old limit. The hard limit was never lowered, so the
    // old soft limit can be set again.
    ~NoNewFiles()
    {
        for (int fd : m_fillers)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_old);
    }
    // A copy would close the same descriptors twice and restore the limit twice.
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

private:
    // The limits as found, restored by the destructor.
    rlimit m_old{};
    // The /dev/null descriptors opened to fill the gaps.
    std::vector<int> m_fillers;
};

} // namespace

class TestSqliteRecords final : public QObject
{
    Q_OBJECT

private slots:
    // A new records file must sit in a directory only its owner can enter, be readable only by its
    // owner, use write-ahead logging, carry the current schema version and have three indexes on
    // sessions.
    void newFileIsPrivateVersionedWal()
    {
        QTemporaryDir home;
        // The directory does not exist yet, so the store must create it.
        const QString dir = home.filePath("Lurn");
        const QString path = dir + "/records.sqlite";
        {
            SqliteRecordStore store(path);
            StoreProblem problem;
            QVERIFY2(store.open(problem), qPrintable(problemLogText(problem)));
            QVERIFY(store.save({sessionRecord(uuid(1), "A", kTen)}, problem));
            // SQLite keeps the -wal file only while a connection is open, so it is checked inside
            // the block; 0x0077 selects exactly the group and other bits.
            QCOMPARE(QFileInfo(path + "-wal").permissions() & 0x0077, QFile::Permissions());
        }
        // Owner, group and others (the User bits repeat the owner's for us).
        QCOMPARE(QFileInfo(dir).permissions() & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The file itself: owner read and write, no execute, and nothing for group or others.
        QCOMPARE(QFileInfo(path).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        RecordsFile file(path);
        QCOMPARE(file.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(file.value("PRAGMA user_version").toInt(), kRecordsSchemaVersion);
        // Lists the index names that begin with sessions_, in name order and joined by spaces.
        QCOMPARE(file.value("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master"
                            " WHERE type = 'index' AND name LIKE 'sessions_%' ORDER BY name)")
                     .toString(),
                 QStringLiteral("sessions_by_start sessions_by_station sessions_running"));
    }

    // A program that never runs a countdown leaves no file behind.
    void noRecordNoFile()
    {
        QTemporaryDir home;
        {
            // The keeper is destroyed at the end of the block, so anything it would write on
            // closing has happened before the directory is listed.
            RecordKeeper keeper(home.path(), {});
            // Closing interrupted records when none is to go on running must still not make a
            // file.
            keeper.closeInterrupted({});
            QVERIFY(keeper.waitUntilWritten(10000));
            QVERIFY(keeper.status().localProblem.isEmpty());
        }
        // Neither a file nor a directory was created under home.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // Written again by id: no second row, and the start stays as first written.
    void saveReplacesByIdAndLoadFilters()
    {
        QTemporaryDir home;
        SqliteRecordStore store(home.filePath("records.sqlite"));
        StoreProblem problem;
        QVERIFY(store.open(problem));
        // a starts at kTen at A, b an hour later at B, and yesterday a day earlier at A.
        SessionRecord a = sessionRecord(uuid(1), "A", kTen);
        const SessionRecord b =
            sessionRecord(uuid(2), "B", kTen + 3'600'000, 80, EndReason::Stopped);
        const SessionRecord yesterday = sessionRecord(uuid(3), "A", kTen - 86'400'000);
        QVERIFY(store.save({a, b, yesterday}, problem));
        SessionRecord ended = a;
        // The shifted start checks that a save under an existing id keeps the stored start.
        ended.startedAtMs += 5000; // never rewritten
        ended.endReason = EndReason::TimeUp;
        ended.endedAtMs = kTen + 1'800'000;
        ended.cost = 250;
        QVERIFY(store.save({ended}, problem));
        a = ended;
        // The expected row: ended's fields with the first start.
        a.startedAtMs = kTen;

        RecordsFile file(home.filePath("records.sqlite"));
        // Rows come back in start order: yesterday, a, b.
        QCOMPARE(file.rows(), QStringList({rowText(yesterday), rowText(a), rowText(b)}));

        std::vector<SessionRecord> rows;
        // The range from one second before kTen to a day after takes a and b but not yesterday;
        // the empty station matches every station.
        QVERIFY(store.load({kTen - 1000, kTen + 86'400'000, {}}, rows, problem));
        QCOMPARE(rows.size(), std::size_t(2));
        // The comparison expects the loaded record to have an empty id.
        a.id.clear();
        QCOMPARE(rows[0], a);
        // The same range, limited to station B.
        QVERIFY(store.load({kTen - 1000, kTen + 86'400'000, "B"}, rows, problem));
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].station, QStringLiteral("B"));
        // Read through the SQLite Qt's driver runs on, not through Qt's values.
        QVERIFY(loadedSqlite());
        QStringList stations;
        // Each station once, sorted.
        QVERIFY(store.stations(stations, problem));
        QCOMPARE(stations, QStringList({"A", "B"}));
    }

    // A running record not named as resumed is closed as interrupted at its last sighting. A
    // resumed record and an ended one are left as they were.
    void runningRecordsCloseAsInterrupted()
    {
        QTemporaryDir home;
        SqliteRecordStore store(home.filePath("records.sqlite"));
        // With the queue on, each change is also put in unsent for the server.
        store.setQueueForServer(true);
        StoreProblem problem;
        QVERIFY(store.open(problem));
        const SessionRecord died = sessionRecord(uuid(1), "A", kTen, 42);
        const SessionRecord resumed = sessionRecord(uuid(2), "A", kTen + 1000, 7);
        const SessionRecord done = sessionRecord(uuid(3), "A", kTen + 2000, 9, EndReason::TimeUp);
        QVERIFY(store.save({died, resumed, done}, problem));
        int closed = 0;
        // uuid(2) is the resumed countdown and is spared, and done already has an end, so only
        // died is closed and closed is 1.
        QVERIFY(store.closeInterrupted({uuid(2)}, closed, problem));
        QCOMPARE(closed, 1);
        // The state died must now have. Its first save was revision 1 in unsent, so the close, its
        // second change, must leave revision 2.
        SessionRecord interrupted = died;
        interrupted.endReason = EndReason::Interrupted;
        interrupted.endedAtMs = died.lastSeenAtMs;
        RecordsFile file(home.filePath("records.sqlite"));
        QCOMPARE(file.rows(), QStringList({rowText(interrupted), rowText(resumed), rowText(done)}));
        // Closing it is a change the server must hear of.
        QCOMPARE(
            file.value(QStringLiteral("SELECT revision FROM unsent WHERE id = '%1'").arg(uuid(1)))
                .toInt(),
            2);
    }

    // A confirmation of an older state leaves the newer one waiting.
    void unsentUntilTheLatestIsConfirmed()
    {
        QTemporaryDir home;
        SqliteRecordStore store(home.filePath("records.sqlite"));
        store.setQueueForServer(true);
        StoreProblem problem;
        QVERIFY(store.open(problem));
        SessionRecord a = sessionRecord(uuid(1), "A", kTen);
        QVERIFY(store.save({a}, problem));
        std::vector<SqliteRecordStore::Unsent> first;
        // Takes up to 10 waiting entries; the one taken holds a's first state.
        QVERIFY(store.takeUnsent(10, first, problem));
        QCOMPARE(first.size(), std::size_t(1));
        a.cost = 3;
        // A newer state of the same id, saved after the first state was taken.
        QVERIFY(store.save({a}, problem));
        // Confirming the older state must not clear the newer one, so one entry still waits.
        QVERIFY(store.confirmSent(first, problem));
        int count = 0;
        QVERIFY(store.unsentCount(count, problem));
        QCOMPARE(count, 1);
        std::vector<SqliteRecordStore::Unsent> second;
        QVERIFY(store.takeUnsent(10, second, problem));
        // What is taken now is the newer state, with cost 3.
        QCOMPARE(second.front().record.cost, 3);
        QVERIFY(store.confirmSent(second, problem));
        QVERIFY(store.unsentCount(count, problem));
        // Once the latest state is confirmed, nothing waits.
        QCOMPARE(count, 0);
    }

    void unusableFileLeftUntouched_data()
    {
        // Three kinds of unusable file: plain text, a database whose user_version is higher than
        // the schema's, and a database without the records tables. Each comes with the phrase its
        // skip reason must contain.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("not a database") << 0 << "no es un registro de Lurn";
        QTest::newRow("newer schema") << 1 << "versión más nueva";
        QTest::newRow("another program's database") << 2 << "no es un registro de Lurn";
    }

    // Left as it is, said in the report, and recording goes on beside it.
    void unusableFileLeftUntouched()
    {
        QFETCH(int, kind);
        QFETCH(QString, says);
        QTemporaryDir home;
        const QString bad = home.filePath("records.sqlite");
        if (kind == 0)
            writeFile(bad, QByteArray("Puesto;Importe\nuno;100\n").repeated(300));
        else if (kind == 1)
            makeDatabase(bad, {"CREATE TABLE sessions (id TEXT)", "PRAGMA user_version = 7"});
        else
            makeDatabase(bad, {"CREATE TABLE clientes (nombre TEXT)"});
        // Taken before any keeper sees the file and compared after each use, to show that nothing
        // wrote to it.
        const QByteArray before = fingerprint(bad);

        const SessionRecord r = sessionRecord(uuid(1), "A", kTen, 5);
        {
            // Finding the first file unusable, the keeper writes to records-2.sqlite beside it and
            // lists the first file with its reason.
            RecordKeeper keeper(home.path(), {});
            keeper.record(r);
            QVERIFY(keeper.waitUntilWritten(10000));
            const RecordsStatus status = keeper.status();
            QCOMPARE(status.localFile, home.filePath("records-2.sqlite"));
            // Exactly one file was skipped.
            QCOMPARE(status.skippedFiles.size(), 1);
            QVERIFY2(status.skippedFiles.front().contains(says),
                     qPrintable(status.skippedFiles.front()));
        }
        // The skipped file's fingerprint is unchanged.
        QCOMPARE(fingerprint(bad), before);
        // The new file holds only r.
        QCOMPARE(RecordsFile(home.filePath("records-2.sqlite")).rows(), QStringList{rowText(r)});

        // The report alone finds the same file, and says why.
        ReportLoader loader;
        // The spy is made before load so that the finished signal cannot be missed.
        QSignalSpy loaded(&loader, &ReportLoader::loaded);
        // Only the records directory is given. The date range is the single day of the 10th, on
        // which r starts.
        loader.load({QString(), home.path(), QString()},
                    {QDate(2025, 12, 10), QDate(2025, 12, 10), QString()});
        QVERIFY(loaded.wait(10000));
        // The first argument of the first loaded signal carries the LoadResult.
        const auto result = loaded.front().front().value<LoadResult>();
        QVERIFY2(result.problem.contains(says), qPrintable(result.problem));
        // One session, r, read from records-2.sqlite, with the skip reason in the problem text.
        QCOMPARE(result.content.sessions, 1);
        QVERIFY(result.origin.contains("records-2.sqlite"));
        // The loader left the skipped file alone as well.
        QCOMPARE(fingerprint(bad), before);
    }

    // A file of the first schema opens as it is and is brought forward: its
    // records kept, the table of set-aside records added.
    void olderFileMigrated()
    {
        QTemporaryDir home;
        const QString path = home.filePath("records.sqlite");
        const SessionRecord old = sessionRecord(uuid(1), "A", kTen, 4, EndReason::TimeUp);
        // Builds a version-1 file by hand: the sessions and unsent tables without set_aside, one
        // finished session, and user_version 1.
        makeDatabase(
            path, {"CREATE TABLE sessions (id TEXT PRIMARY KEY NOT NULL, station TEXT NOT NULL,"
                   " started_at TEXT NOT NULL, ended_at TEXT, planned_seconds INTEGER NOT NULL,"
                   " rate_per_hour INTEGER NOT NULL, cost INTEGER NOT NULL, end_reason TEXT NOT"
                   " NULL CHECK (end_reason IN ('running', 'time_up', 'stopped', 'closed',"
                   " 'interrupted')), last_seen_at TEXT NOT NULL)",
                   "CREATE TABLE unsent (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL)",
                   QStringLiteral("INSERT INTO sessions VALUES ('%1', 'A', '%2', '%3', 1800, 500,"
                                  " 4, 'time_up', '%3')")
                       .arg(old.id, isoUtcText(old.startedAtMs), isoUtcText(*old.endedAtMs)),
                   "PRAGMA user_version = 1"});
        // added is recorded through the keeper, which must open the old file rather than skip it.
        const SessionRecord added = sessionRecord(uuid(2), "A", kTen + 5000, 1);
        {
            RecordKeeper keeper(home.path(), {});
            keeper.record(added);
            QVERIFY(keeper.waitUntilWritten(10000));
            // The old file itself is used and nothing is skipped.
            QCOMPARE(keeper.status().localFile, path);
            QVERIFY(keeper.status().skippedFiles.isEmpty());
        }
        RecordsFile file(path);
        // The old row is kept beside the new one, in start order.
        QCOMPARE(file.rows(), QStringList({rowText(old), rowText(added)}));
        QCOMPARE(file.value("PRAGMA user_version").toInt(), kRecordsSchemaVersion);
        // The count succeeds only if the migration created set_aside, and that table starts empty.
        QCOMPARE(file.value("SELECT count(*) FROM set_aside").toInt(), 0);
    }

    void recordsFileKinds_data()
    {
        // Each kind comes with the file the records must end up in and the phrase the status must
        // contain while the file cannot be used; the phrase is empty for kinds with no such wait.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("used"); // the file the records go to
        QTest::addColumn<QString>("says"); // in the status while it is so
        QTest::newRow("good") << "good"
                              << "records.sqlite"
                              << "";
        QTest::newRow("empty file") << "empty"
                                    << "records.sqlite"
                                    << "";
        QTest::newRow("locked by another program, then released") << "locked"
                                                                  << "records.sqlite"
                                                                  << "bloqueado";
        QTest::newRow("no file handles left, then some") << "nofiles"
                                                         << "records.sqlite"
                                                         << "se reintentará";
        QTest::newRow("not a database") << "text"
                                        << "records-2.sqlite"
                                        << "no es un registro";
        QTest::newRow("another program's database") << "foreign"
                                                    << "records-2.sqlite"
                                                    << "no es un registro";
        QTest::newRow("newer version") << "newer"
                                       << "records-2.sqlite"
                                       << "versión más nueva";
    }

    // Only a file that is not Lurn's (or is newer) is passed over; one that
    // cannot be read just now is waited for, said in the status, and used
    // once it can be: the records are never split between two files.
    void recordsFileKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, used);
        QFETCH(QString, says);
        QTemporaryDir home;
        const QString main = home.filePath("records.sqlite");
        const SessionRecord earlier = sessionRecord(uuid(1), "A", kTen, 2, EndReason::TimeUp);
        QStringList expected;
        // For the kinds whose main file is good, an earlier session is written first, so the final
        // file must hold it before the new one.
        if (kind == "good" || kind == "locked" || kind == "nofiles") {
            RecordKeeper keeper(home.path(), {});
            keeper.record(earlier);
            QVERIFY(keeper.waitUntilWritten(10000));
            expected << rowText(earlier);
        } else if (kind == "empty") {
            // A zero-byte file, which must be taken as a new, empty records file and not skipped.
            writeFile(main, {});
        } else if (kind == "text") {
            writeFile(main, QByteArray("Puesto;Importe\nuno;100\n").repeated(300));
        } else if (kind == "foreign") {
            makeDatabase(main, {"CREATE TABLE clientes (nombre TEXT)"});
        } else if (kind == "newer") {
            makeDatabase(main, {"CREATE TABLE sessions (id TEXT)", "PRAGMA user_version = 9"});
        }
        std::optional<FileEditor> lock;
        if (kind == "locked") {
            // Another connection holds the file with exclusive locking mode and an open exclusive
            // transaction containing a write that matches no row, kept until the ROLLBACK below.
            lock.emplace(main);
            QCOMPARE(lock->exec("PRAGMA locking_mode = EXCLUSIVE"), QString());
            QCOMPARE(lock->exec("BEGIN EXCLUSIVE"), QString());
            QCOMPARE(lock->exec("DELETE FROM unsent WHERE id = 'none'"), QString());
        }
        std::optional<NoNewFiles> noFiles;
        // From here on the process can open no new file until noFiles is reset.
        if (kind == "nofiles")
            noFiles.emplace();
        const SessionRecord r = sessionRecord(uuid(2), "A", kTen + 5000, 5);
        // The new session must follow any earlier one in the file that is used.
        expected << rowText(r);
        {
            // A keeper with explicit timing; its own retries must bring the file back within the
            // 30 s waits below.
            RecordKeeper keeper(home.path(), {}, RecordKeeperTiming{2000, 200, 100});
            keeper.record(r);
            if (noFiles) {
                // While no handle can be opened, the keeper says it will retry and has no file.
                QTRY_VERIFY2_WITH_TIMEOUT(keeper.status().localProblem.contains(says),
                                          qPrintable(keeper.status().localProblem), 30000);
                QVERIFY(keeper.status().localFile.isEmpty());
                // Lifts the limit; nothing else is done to make the keeper try again.
                noFiles.reset();
                // Checked right after the release: waiting did not make a second file.
                QVERIFY(!QFileInfo::exists(home.filePath("records-2.sqlite")));
            }
            if (lock) {
                // While the lock is held, the file is not skipped, no file is in use, and no
                // second file is made.
                QTRY_VERIFY_WITH_TIMEOUT(keeper.status().localProblem.contains(says), 30000);
                QVERIFY(keeper.status().skippedFiles.isEmpty());
                QVERIFY(keeper.status().localFile.isEmpty());
                QVERIFY(!QFileInfo::exists(home.filePath("records-2.sqlite")));
                // Ends the other connection's transaction, and the reset below closes it, which
                // frees the file.
                QCOMPARE(lock->exec("ROLLBACK"), QString());
                lock.reset();
            }
            // The keeper's own retry, not a new record, brings the file back.
            QTRY_VERIFY_WITH_TIMEOUT(!keeper.status().localFile.isEmpty() &&
                                         keeper.status().localProblem.isEmpty(),
                                     30000);
            // Then the pending record is written.
            QVERIFY(keeper.waitUntilWritten(30000));
            const RecordsStatus status = keeper.status();
            QCOMPARE(status.localFile, home.filePath(used));
            QVERIFY(status.localProblem.isEmpty());
            // A usable main file leaves nothing skipped; otherwise the skip list must name the
            // reason.
            if (used == "records.sqlite")
                QVERIFY(status.skippedFiles.isEmpty());
            else
                QVERIFY2(status.skippedFiles.join('\n').contains(says),
                         qPrintable(status.skippedFiles.join('\n')));
        }
        // For good, locked and nofiles this is earlier followed by r; for the other kinds it is r
        // alone.
        QCOMPARE(RecordsFile(home.filePath(used)).rows(), expected);
        // Records are never split: using records.sqlite means no second file appeared.
        if (used == "records.sqlite")
            QVERIFY(!QFileInfo::exists(home.filePath("records-2.sqlite")));
    }

    // A records-2.sqlite an earlier run wrote while records.sqlite could not
    // be used: once that one is good, its sessions are taken in (reported,
    // and sent with the rest), and the file is kept under another name.
    void leftoverFileTakenIn()
    {
        QTemporaryDir home;
        const SessionRecord mainOnly = sessionRecord(uuid(1), "A", kTen, 2, EndReason::TimeUp);
        SessionRecord both = sessionRecord(uuid(2), "A", kTen + 1000);
        const SessionRecord leftoverOnly =
            sessionRecord(uuid(3), "A", kTen + 2000, 7, EndReason::Stopped);
        {
            // The first run leaves mainOnly ended and both still running in records.sqlite.
            RecordKeeper keeper(home.path(), {});
            keeper.record(mainOnly);
            keeper.record(both);
            QVERIFY(keeper.waitUntilWritten(10000));
        }
        // The other run took up the running session and ended it.
        both.cost = 9;
        both.lastSeenAtMs += 60'000;
        both.endReason = EndReason::TimeUp;
        both.endedAtMs = both.lastSeenAtMs;
        const QString leftover = home.filePath("records-2.sqlite");
        {
            // The leftover is written straight through a store, as the earlier run would have left
            // it.
            SqliteRecordStore store(leftover);
            StoreProblem problem;
            QVERIFY(store.open(problem));
            QVERIFY(store.save({both, leftoverOnly}, problem));
        }
        {
            // A server that is not there: what was taken in waits to be sent.
            RecordKeeper keeper(home.path(),
                                QStringLiteral("postgresql://lurn@/cafe?host=/nonexistent"),
                                RecordKeeperTiming{60000, 60000, 100});
            // Polled, because the keeper takes the leftover in on its own after it is constructed.
            QTRY_COMPARE_WITH_TIMEOUT(keeper.status().localFile, home.filePath("records.sqlite"),
                                      10000);
            // The two records taken in wait as unsent, since the server cannot be reached.
            QTRY_COMPARE_WITH_TIMEOUT(keeper.status().unsent, 2, 10000);
        }
        // The main file now holds both in its later, ended state, with leftoverOnly after it.
        QCOMPARE(RecordsFile(home.filePath("records.sqlite")).rows(),
                 QStringList({rowText(mainOnly), rowText(both), rowText(leftoverOnly)}));
        // The leftover was renamed rather than deleted: records-2.sqlite is gone and its rows are
        // in the .merged file.
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(RecordsFile(leftover + ".merged").rows(),
                 QStringList({rowText(both), rowText(leftoverOnly)}));

        // The report alone now finds everything in the one file.
        ReportLoader loader;
        QSignalSpy loaded(&loader, &ReportLoader::loaded);
        loader.load({QString(), home.path(), QString()},
                    {QDate(2025, 12, 10), QDate(2025, 12, 10), QString()});
        QVERIFY(loaded.wait(10000));
        // Three sessions of the 10th, all read from records.sqlite.
        QCOMPARE(loaded.front().front().value<LoadResult>().content.sessions, 3);
    }

    // A write the disk refuses is kept and made at the next change: nothing
    // is lost, and the report says what happened meanwhile.
    void fullDiskLosesNothing()
    {
        QTemporaryDir home;
        RecordKeeper keeper(home.path(), {});
        SessionRecord a = sessionRecord(uuid(1), "A", kTen, 1);
        keeper.record(a);
        QVERIFY(keeper.waitUntilWritten(10000));
        // The WAL file beside the records file already has content from the first write.
        const QString wal = keeper.status().localFile + "-wal";
        QVERIFY(QFileInfo::exists(wal));

        // No file of this process may grow: the next write fails as on a
        // full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // ending the process.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tight = old;
        // The limit is the WAL file's present size, so any write that makes it longer is refused.
        tight.rlim_cur = rlim_t(QFileInfo(wal).size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        // A second state of a, which the limit keeps from being written.
        a.cost = 2;
        keeper.record(a);
        const bool written = keeper.waitUntilWritten(10000);
        // The status is captured while the write is still failing and checked only after the limit
        // is lifted.
        const RecordsStatus failing = keeper.status();
        // The limit is restored before any QVERIFY, since a failing one returns at once and would
        // leave it in place.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        QVERIFY(!written);
        QVERIFY2(failing.localProblem.contains("No se pudo guardar"),
                 qPrintable(failing.localProblem));

        // A new record triggers the next write, which also carries the refused state of a.
        const SessionRecord b = sessionRecord(uuid(2), "A", kTen + 5000, 9);
        keeper.record(b);
        QVERIFY(keeper.waitUntilWritten(10000));
        QVERIFY(keeper.status().localProblem.isEmpty());
        // a appears with cost 2, the state the disk first refused.
        QCOMPARE(RecordsFile(keeper.status().localFile).rows(),
                 QStringList({rowText(a), rowText(b)}));
    }

    // Lurn.conf holds the main window's settings and the records' group: a
    // save of either keeps the other, even while both stores are open.
    void settingsGroupsKeepEachOther()
    {
        QTemporaryDir config;
        // The settings stores then read and write Lurn.conf under this temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        StoredSettings main;
        main.names = QStringList{"chat"};
        main.password = "abc";
        // The main window's store stays open throughout, while other stores on the same file save
        // the records group.
        platform::SettingsStore windowStore(QStringLiteral("Lurn"));
        saveSettings(windowStore, main);
        {
            platform::SettingsStore reportStore(QStringLiteral("Lurn"));
            // The records group: station and server.
            saveRecordsSettings(reportStore, {"Puesto 3", "postgresql://lurn@caja/cafe"});
            reportStore.close();
        }
        // A second save from the store opened first, made after the other store's save, must not
        // drop the Registro group.
        main.names << "juego";
        saveSettings(windowStore, main);
        windowStore.close();

        QFile file(config.filePath("Lurn.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The group's keys in order, one per line, as written to the INI file.
        QVERIFY2(text.contains("[Registro]\nPuesto=Puesto 3\nServidor=postgresql://lurn@caja/cafe"),
                 qPrintable(text));
        // The name added for the second main save is present.
        QVERIFY2(text.contains("Nom2=juego"), qPrintable(text));
        {
            platform::SettingsStore again(QStringLiteral("Lurn"));
            // A third store saves a new station with an empty server.
            saveRecordsSettings(again, {"Puesto 4", ""});
            again.close();
        }
        // The file was replaced, not rewritten: read the new one.
        QFile replaced(config.filePath("Lurn.conf"));
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        const QString after = QString::fromUtf8(replaced.readAll());
        QVERIFY2(after.contains("Nom2=juego") && after.contains("Puesto=Puesto 4"),
                 qPrintable(after));
    }
};

// No window is needed, so these tests run without a GUI application.
QTEST_GUILESS_MAIN(TestSqliteRecords)
#include "TestSqliteRecords.moc"
