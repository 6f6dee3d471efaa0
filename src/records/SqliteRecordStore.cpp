// Everything SQLite: its SQL, its schema versions, its file.
#include "records/SqliteRecordStore.h"

#include "records/DriverLibraries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string_view>
#include <unistd.h>

namespace {

// The Qt SQL driver name for every connection this file opens, both the throwaway one in inspect
// and the working one kept in m_connection.
const QString kDriver = QStringLiteral("QSQLITE");

// Each step brings the schema from the version before it to its own number.
// Steps are never edited once released; a change is a new step.
const char* const kMigrations[] = {
    // 1: the sessions, and the records a server has yet to confirm.
    "CREATE TABLE sessions ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " station TEXT NOT NULL,"
    " started_at TEXT NOT NULL,"
    " ended_at TEXT,"
    " planned_seconds INTEGER NOT NULL,"
    " rate_per_hour INTEGER NOT NULL,"
    " cost INTEGER NOT NULL,"
    " end_reason TEXT NOT NULL CHECK (end_reason IN"
    "  ('running', 'time_up', 'stopped', 'closed', 'interrupted')),"
    " last_seen_at TEXT NOT NULL);"
    "CREATE INDEX sessions_by_start ON sessions (started_at, station);"
    "CREATE INDEX sessions_by_station ON sessions (station, started_at);"
    "CREATE INDEX sessions_running ON sessions (end_reason) WHERE end_reason = 'running';"
    "CREATE TABLE unsent (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL);",
    // 2: the records the server refused (or that cannot be read), put aside
    // with the reason, so that they no longer hold up the others.
    "CREATE TABLE set_aside (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL,"
    " reason TEXT NOT NULL, at TEXT NOT NULL);",
    // 3: what the station service saw of the session (see SessionRecord).
    "ALTER TABLE sessions ADD COLUMN face_absent_seconds INTEGER;"
    "ALTER TABLE sessions ADD COLUMN desktop_ended_at TEXT;"
    "ALTER TABLE sessions ADD COLUMN desktop_all_gone INTEGER;",
    // 4: an open session, counting up with nothing planned (see SessionRecord).
    "ALTER TABLE sessions ADD COLUMN open_ended INTEGER NOT NULL DEFAULT 0;",
};
// The version equals the number of steps, so migrate can index kMigrations by the file's
// user_version: a file at version 2 runs entries 2 and 3 and ends at the current version. A step
// added without raising kRecordsSchemaVersion stops the build.
static_assert(std::size(kMigrations) == kRecordsSchemaVersion);

// A second write of the same id replaces every column except id and started_at, so a session keeps
// the start of its first write. The thirteen placeholders are bound by position in save.
const char* const kUpsert =
    "INSERT INTO sessions (id, station, started_at, ended_at, planned_seconds, rate_per_hour,"
    " cost, end_reason, last_seen_at, face_absent_seconds, desktop_ended_at, desktop_all_gone,"
    " open_ended)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (id) DO UPDATE SET station = excluded.station, ended_at = excluded.ended_at,"
    " planned_seconds = excluded.planned_seconds, rate_per_hour = excluded.rate_per_hour,"
    " cost = excluded.cost, end_reason = excluded.end_reason,"
    " last_seen_at = excluded.last_seen_at,"
    " face_absent_seconds = excluded.face_absent_seconds,"
    " desktop_ended_at = excluded.desktop_ended_at, desktop_all_gone = excluded.desktop_all_gone,"
    " open_ended = excluded.open_ended";
// Queues an id for the server: the first write enters it at revision 1 and each later write adds
// one. confirmSent and setAside delete only the revision they took, so a record saved three times
// before sending sits at revision 3, and one rewritten meanwhile stays queued.
const char* const kQueue = "INSERT INTO unsent (id, revision) VALUES (?, 1)"
                           " ON CONFLICT (id) DO UPDATE SET revision = unsent.revision + 1";
// The eight columns readRecord and loadNative read by position (0 station through 7 last_seen_at),
// so reordering them here means changing both readers.
const char* const kColumns = "station, started_at, ended_at, planned_seconds, rate_per_hour,"
                             " cost, end_reason, last_seen_at";

// SQLite's primary result codes that matter here (Qt reports the extended
// code; the primary one is its low byte).
enum : int {
    kSqliteCorrupt = 11,
    kSqliteFull = 13,
    kSqliteNotADb = 26,
    kSqliteIoErr = 10,
    kSqliteReadOnly = 8,
    kSqliteCantOpen = 14,
    // Busy and locked have no kind of their own in problemOf; they end as Other, which inspect
    // turns into Unavailable.
    kSqliteBusy = 5,
    kSqliteLocked = 6,
};

// SQLite's words for the codes, when Qt gives the words only.
int codeFromText(const QString& text)
{
    // Matching is on substrings of SQLite's message text; a message matching none of them gives 0,
    // which problemOf files under Other.
    if (text.contains(QLatin1String("disk is full")))
        return kSqliteFull;
    if (text.contains(QLatin1String("I/O error")))
        return kSqliteIoErr;
    if (text.contains(QLatin1String("readonly database")))
        return kSqliteReadOnly;
    if (text.contains(QLatin1String("unable to open")))
        return kSqliteCantOpen;
    if (text.contains(QLatin1String("not a database")))
        return kSqliteNotADb;
    if (text.contains(QLatin1String("malformed")))
        return kSqliteCorrupt;
    // Checked before the looser "is locked" below, which this text also contains; in the other
    // order a busy file would read as locked.
    if (text.contains(QLatin1String("database is locked")))
        return kSqliteBusy;
    if (text.contains(QLatin1String("is locked")))
        return kSqliteLocked;
    return 0;
}

// What an SQLite result code (its primary part) means for the records.
StoreProblem problemOf(int code, const QString& detail)
{
    // The detail only carries text for display; what callers do depends on the kind alone.
    StoreProblem problem;
    problem.detail = detail;
    // The low byte is the primary code, so an extended code whose low byte is that of an I/O error
    // counts as WriteFailed like the plain one.
    switch (code & 0xff) {
    case kSqliteCorrupt:
    case kSqliteNotADb:
        problem.kind = StoreProblem::Kind::NotARecordsFile;
        break;
    case kSqliteFull:
    case kSqliteIoErr:
    case kSqliteReadOnly:
    case kSqliteCantOpen:
        problem.kind = StoreProblem::Kind::WriteFailed;
        break;
    // Busy, locked, 0 from unrecognised text, and any unlisted code all land here.
    default:
        problem.kind = StoreProblem::Kind::Other;
    }
    return problem;
}

StoreProblem problemOf(const QSqlError& error)
{
    bool numeric = false;
    // The native code arrives as text; when it does not parse or is 0, the message words are the
    // only source left.
    int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric || code == 0)
        code = codeFromText(error.databaseText());
    // The code may come from the database text, but the detail shown is Qt's whole error text.
    return problemOf(code, error.text());
}

// For a statement already prepared and bound: on failure the problem is filled and false returned,
// and rolling back is left to the caller.
bool run(QSqlQuery& query, StoreProblem& problem)
{
    if (query.exec())
        return true;
    problem = problemOf(query.lastError());
    return false;
}

bool run(QSqlDatabase& db, const QString& sql, StoreProblem& problem)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    problem = problemOf(query.lastError());
    return false;
}

// Ends a transaction begun with BEGIN: committed when ok, else rolled back.
// Plain statements rather than QSqlDatabase::commit(), whose errors lose
// SQLite's result code.
bool finish(QSqlDatabase& db, bool ok, StoreProblem& problem)
{
    // A failed COMMIT falls through to ROLLBACK too, so no transaction stays open; the problem
    // keeps the commit's error or, when ok was false, the caller's own, because the rollback's
    // error goes to ignored.
    if (ok && run(db, QStringLiteral("COMMIT"), problem))
        return true;
    StoreProblem ignored;
    run(db, QStringLiteral("ROLLBACK"), ignored);
    return false;
}

// An absent time is bound as a typed null string, so the column holds SQL NULL rather than empty
// text.
QVariant timeValue(const std::optional<std::int64_t>& ms)
{
    return ms ? QVariant(isoUtcText(*ms)) : QVariant(QMetaType(QMetaType::QString));
}

// A row of kColumns, starting at column first.
bool readRecord(const QSqlQuery& q, int first, SessionRecord& r, QHash<QString, QString>& names)
{
    // Each distinct station name is stored once in names, and later rows of that station take the
    // stored string.
    const QString station = q.value(first).toString();
    auto known = names.constFind(station);
    r.station = known != names.cend() ? *known : *names.insert(station, station);
    // Offsets from first: +1 started_at, +2 ended_at, +3 planned, +4 rate, +5 cost, +6 end_reason,
    // +7 last_seen_at.
    const auto started = parseIsoUtc(q.value(first + 1).toString());
    const QVariant ended = q.value(first + 2);
    const auto reason = endReasonFromKey(q.value(first + 6).toString());
    const auto lastSeen = parseIsoUtc(q.value(first + 7).toString());
    const auto endedAt = ended.isNull() ? std::nullopt : parseIsoUtc(ended.toString());
    // A null ended_at is an open session and passes; a non-null one that does not parse fails the
    // row. On failure r already holds this row's station but its other fields from before.
    if (!started || !reason || !lastSeen || (!ended.isNull() && !endedAt))
        return false;
    r.startedAtMs = *started;
    r.endedAtMs = endedAt;
    r.plannedSeconds = q.value(first + 3).toInt();
    r.ratePerHour = q.value(first + 4).toInt();
    r.cost = q.value(first + 5).toLongLong();
    r.endReason = *reason;
    r.lastSeenAtMs = *lastSeen;
    return true;
}

// The station service's columns (face_absent_seconds, desktop_ended_at,
// desktop_all_gone), starting at column first.
bool readServiceFacts(const QSqlQuery& q, int first, SessionRecord& r)
{
    // Null stays null: a record whose session never had the face watched has no count, which is
    // not the same as zero seconds.
    const QVariant absent = q.value(first);
    r.faceAbsentSeconds =
        absent.isNull() ? std::nullopt : std::optional<std::int32_t>(absent.toInt());
    const QVariant ended = q.value(first + 1);
    // desktop_all_gone is read only alongside a desktop end time; without one it is forced false
    // whatever the column holds.
    if (ended.isNull()) {
        r.desktopEndedAtMs.reset();
        r.desktopAllGone = false;
        return true;
    }
    r.desktopEndedAtMs = parseIsoUtc(ended.toString());
    r.desktopAllGone = q.value(first + 2).toInt() != 0;
    // The only unreadable case is a desktop_ended_at present but not parsable.
    return r.desktopEndedAtMs.has_value();
}

// The file holds what customers paid: it is created private, and SQLite gives
// its -wal and -shm files the same mode.
bool createPrivateFile(const QString& path, StoreProblem& problem)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    // The directory is made owner-only only when this call creates it; an existing directory keeps
    // its mode.
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir)) {
            problem = {StoreProblem::Kind::WriteFailed, QStringLiteral("cannot create ") + dir};
            return false;
        }
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL creates the file with mode 0600 only when it is absent; EEXIST means it appeared in
    // between, which is accepted, and any other errno fails. The file is left empty for SQLite to
    // fill.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
        problem = {StoreProblem::Kind::WriteFailed,
                   QStringLiteral("cannot create %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

// For the native path: the handle's most recent result code and message, mapped as for Qt's
// errors.
StoreProblem problemOf(const SqliteLibrary& sqlite, sqlite3* db)
{
    return problemOf(sqlite.errcode(db), QString::fromUtf8(sqlite.errmsg(db)));
}

// The connection's own SQLite handle, which Qt's driver hands out for work it
// does not do itself; only when the driver runs on the system's SQLite, whose
// functions are then at hand (Qt may carry a copy of its own).
sqlite3* nativeHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The handle is used only when loadedSqlite() provides the library's functions and the variant
    // really holds an sqlite3 pointer; otherwise load falls back to Qt's query.
    if (!loadedSqlite() || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the pointer itself, and constData points at that pointer, hence the cast
    // to a pointer to a pointer.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A null from column_text, as for a NULL column, becomes an empty view. The length comes from
// column_bytes, and the view is valid only until the next step or finalize.
std::string_view columnText(const SqliteLibrary& sqlite, sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite.column_text(st, column));
    return text ? std::string_view(text, std::size_t(sqlite.column_bytes(st, column)))
                : std::string_view();
}

// The report's rows straight from SQLite: for a year of records Qt's values,
// one object per column, cost more than SQLite's own reading.
bool loadNative(sqlite3* db, const QString& sql, const QStringList& values,
                std::vector<SessionRecord>& out, StoreProblem& problem)
{
    // Reached only after nativeHandle checked loadedSqlite, so there is a library behind the
    // dereference.
    const SqliteLibrary& sqlite = *loadedSqlite();
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite.prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        problem = problemOf(sqlite, db);
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray v = values.at(i).toUtf8();
        // SQLITE_TRANSIENT has SQLite keep its own copy, needed because v is destroyed at the end
        // of each turn; parameters are numbered from 1.
        sqlite.bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // When consecutive rows share a station, the name is looked up only once, when it changes;
    // lastStationBytes keeps the previous name.
    QHash<QByteArray, QString> names;
    SessionRecord r;
    std::string_view lastStation;
    QByteArray lastStationBytes;
    int rc = SQLITE_ROW;
    while ((rc = sqlite.step(st)) == SQLITE_ROW) {
        const std::string_view station = columnText(sqlite, st, 0);
        // isNull holds only before the first row, so the first row always looks its name up.
        if (lastStationBytes.isNull() || station != lastStation) {
            lastStationBytes = QByteArray(station.data(), qsizetype(station.size()));
            auto known = names.constFind(lastStationBytes);
            r.station = known != names.cend()
                            ? *known
                            : *names.insert(lastStationBytes, QString::fromUtf8(lastStationBytes));
            // lastStation points into lastStationBytes, not SQLite's column buffer, because that
            // buffer is no longer valid after the next step.
            lastStation = std::string_view(lastStationBytes.constData(),
                                           std::size_t(lastStationBytes.size()));
        }
        const auto started = parseIsoUtc(columnText(sqlite, st, 1));
        const auto reason = endReasonFromKey(columnText(sqlite, st, 6));
        const auto lastSeen = parseIsoUtc(columnText(sqlite, st, 7));
        // A row whose start, reason or last-seen time does not parse is skipped, as load's Qt path
        // also does.
        if (!started || !reason || !lastSeen)
            continue;
        // r is reused across rows: every field but the station is overwritten each row, and
        // push_back stores a copy.
        r.startedAtMs = *started;
        r.endedAtMs = sqlite.column_type(st, 2) == SQLITE_NULL
                          ? std::nullopt
                          : parseIsoUtc(columnText(sqlite, st, 2));
        r.plannedSeconds = sqlite.column_int(st, 3);
        r.ratePerHour = sqlite.column_int(st, 4);
        r.cost = sqlite.column_int64(st, 5);
        r.endReason = *reason;
        r.lastSeenAtMs = *lastSeen;
        out.push_back(r);
    }
    // Any result other than SQLITE_DONE, such as busy or an I/O error in mid-scan, fails the load;
    // rows already pushed stay in out.
    if (rc != SQLITE_DONE)
        problem = problemOf(sqlite, db);
    // Finalized on both outcomes, so the statement never outlives the call.
    sqlite.finalize(st);
    return rc == SQLITE_DONE;
}

} // namespace

// Prepared once per connection and reused by every save; transaction control goes through queries,
// as in finish, rather than QSqlDatabase's commit.
struct SqliteRecordStore::SaveStatements
{
    explicit SaveStatements(const QSqlDatabase& db)
        : begin(db), commit(db), rollback(db), upsert(db), queue(db)
    {
        begin.prepare(QStringLiteral("BEGIN"));
        commit.prepare(QStringLiteral("COMMIT"));
        rollback.prepare(QStringLiteral("ROLLBACK"));
        upsert.prepare(QString::fromLatin1(kUpsert));
        queue.prepare(QString::fromLatin1(kQueue));
    }
    QSqlQuery begin, commit, rollback, upsert, queue;
};

SqliteRecordStore::SaveStatements& SqliteRecordStore::saveStatements()
{
    // Built on the first save after open; close resets it before removing the connection its
    // queries hold.
    if (!m_save)
        m_save = std::make_unique<SaveStatements>(QSqlDatabase::database(m_connection, false));
    return *m_save;
}

SqliteRecordStore::SqliteRecordStore(QString path, Access access)
    : m_path(std::move(path)), m_access(access)
{
}

SqliteRecordStore::~SqliteRecordStore()
{
    close();
}

bool SqliteRecordStore::isOpen() const
{
    // An empty connection name is the closed state; open leaves it set only when it succeeds.
    return !m_connection.isEmpty();
}

void SqliteRecordStore::close()
{
    // The saved statements go first, since they are queries on the connection about to be removed.
    m_save.reset();
    if (m_connection.isEmpty())
        return;
    {
        // Scoped so that no handle to the connection is left when removeDatabase runs below; Qt
        // warns about a connection still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

StoreProblem SqliteRecordStore::inspect(const QString& path)
{
    // A throwaway read-only connection of its own, so inspecting never writes to the file and
    // never touches a store's working connection.
    const QString name = uniqueConnectionName("inspect");
    StoreProblem problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            problem = problemOf(db.lastError());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
                problem = problemOf(q.lastError());
            } else {
                // A file no migration has run on reads 0 here.
                const int version = q.value(0).toInt();
                QSqlQuery objects(db);
                // Counts every schema object and, separately, those named sessions.
                if (!objects.exec(QStringLiteral(
                        "SELECT count(*), count(CASE WHEN name = 'sessions' THEN 1 END)"
                        " FROM sqlite_master")) ||
                    !objects.next()) {
                    problem = problemOf(objects.lastError());
                } else if (version > kRecordsSchemaVersion) {
                    // Tested before the content checks, so a file from a newer program is reported
                    // as such and never as foreign.
                    problem = {StoreProblem::Kind::NewerSchema,
                               QStringLiteral("schema version %1, this program knows up to %2")
                                   .arg(version)
                                   .arg(kRecordsSchemaVersion)};
                } else if (version == 0 && objects.value(0).toInt() > 0) {
                    // Version 0 with objects is a database some other program made; version 0 and
                    // empty is a fresh file, which passes.
                    problem = {StoreProblem::Kind::NotARecordsFile,
                               QStringLiteral("a database of another program")};
                } else if (version > 0 && objects.value(1).toInt() == 0) {
                    // Versioned but without the sessions table.
                    problem = {StoreProblem::Kind::NotARecordsFile,
                               QStringLiteral("no table sessions")};
                }
            }
        }
        db.close();
    }
    // Removed only once db has gone out of scope in the block above.
    QSqlDatabase::removeDatabase(name);
    // Only what the file holds may set it aside. A lock, a busy file, an I/O
    // error or no file handle left says nothing about it: taking it for a
    // stranger would split the records between two files.
    if (problem && problem.kind != StoreProblem::Kind::NewerSchema &&
        problem.kind != StoreProblem::Kind::NotARecordsFile)
        problem.kind = StoreProblem::Kind::Unavailable;
    // A problem that tests false means the file can be used for records, a new empty file
    // included.
    return problem;
}

bool SqliteRecordStore::open(StoreProblem& problem)
{
    close();
    // An existing file must pass inspect first; a missing one is created, private, only for
    // writing, since a reader would find nothing.
    if (QFileInfo::exists(m_path)) {
        problem = inspect(m_path);
        if (problem)
            return false;
    } else if (m_access == Access::ReadOnly) {
        problem = {StoreProblem::Kind::Other, QStringLiteral("no records yet")};
        return false;
    } else if (!createPrivateFile(m_path, problem)) {
        return false;
    }

    // The working connection is registered under a newly generated name and kept in m_connection
    // only once it proves usable.
    const QString name = uniqueConnectionName("sqlite");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(m_path);
        // The busy timeout makes SQLite wait up to 5000 ms for another process's lock before
        // failing with busy.
        db.setConnectOptions(m_access == Access::ReadOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            problem = problemOf(db.lastError());
        else if (m_access == Access::ReadOnly)
            ok = true;
        else
            // WAL lets the report and the sender read while a record is
            // written; NORMAL syncs at checkpoints, which is durable enough
            // for a record rewritten every few seconds.
            ok = run(db, QStringLiteral("PRAGMA journal_mode = WAL"), problem) &&
                 run(db, QStringLiteral("PRAGMA synchronous = NORMAL"), problem);
    }
    // A failed open removes its connection again; db has left scope by now.
    if (!ok) {
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    m_connection = name;
    // Only the writing side migrates: a read-only store never changes the schema.
    if (m_access == Access::ReadWrite && !migrate(problem)) {
        close();
        return false;
    }
    return true;
}

bool SqliteRecordStore::migrate(StoreProblem& problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // IMMEDIATE: two programs opening a new file at once migrate one after
    // the other, and the second finds the work done.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), problem))
        return false;
    QSqlQuery q(db);
    int version = -1;
    // Read after BEGIN IMMEDIATE took the write lock, so the version seen is the one this
    // migration starts from.
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    bool ok = version >= 0;
    if (!ok)
        problem = problemOf(q.lastError());
    // A file migrated by a newer program is left untouched.
    if (ok && version > kRecordsSchemaVersion) {
        problem = {StoreProblem::Kind::NewerSchema, QString()};
        ok = false;
    }
    // Each step is split on ';' because a Qt query runs one statement at a time, so no step may
    // put a semicolon inside a literal.
    for (int step = version; ok && step < kRecordsSchemaVersion; ++step) {
        for (const QString& statement :
             QString::fromLatin1(kMigrations[step]).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ok = ok && run(db, statement, problem);
    }
    // Set inside the same transaction as the steps, so a failed step leaves neither its tables nor
    // the new version behind.
    if (ok && version < kRecordsSchemaVersion)
        ok =
            run(db, QStringLiteral("PRAGMA user_version = %1").arg(kRecordsSchemaVersion), problem);
    if (ok)
        return run(db, QStringLiteral("COMMIT"), problem);
    StoreProblem ignored;
    run(db, QStringLiteral("ROLLBACK"), ignored);
    return false;
}

bool SqliteRecordStore::save(const std::vector<SessionRecord>& records, StoreProblem& problem)
{
    if (m_connection.isEmpty()) {
        problem = {StoreProblem::Kind::Other, QStringLiteral("not open")};
        return false;
    }
    SaveStatements& st = saveStatements();
    // One transaction for the whole batch: every record and its queue entry is written, or none.
    if (!run(st.begin, problem))
        return false;
    bool ok = true;
    for (const SessionRecord& r : records) {
        st.upsert.bindValue(0, r.id);
        st.upsert.bindValue(1, r.station);
        st.upsert.bindValue(2, isoUtcText(r.startedAtMs));
        st.upsert.bindValue(3, timeValue(r.endedAtMs));
        st.upsert.bindValue(4, r.plannedSeconds);
        st.upsert.bindValue(5, r.ratePerHour);
        st.upsert.bindValue(6, qlonglong(r.cost));
        st.upsert.bindValue(7, endReasonKey(r.endReason));
        st.upsert.bindValue(8, isoUtcText(r.lastSeenAtMs));
        // Optional columns bind typed nulls when absent; desktop_all_gone is stored only with a
        // desktop end time.
        st.upsert.bindValue(9, r.faceAbsentSeconds ? QVariant(*r.faceAbsentSeconds)
                                                   : QVariant(QMetaType(QMetaType::Int)));
        st.upsert.bindValue(10, timeValue(r.desktopEndedAtMs));
        st.upsert.bindValue(11, r.desktopEndedAtMs ? QVariant(int(r.desktopAllGone))
                                                   : QVariant(QMetaType(QMetaType::Int)));
        st.upsert.bindValue(12, int(r.openEnded));
        ok = run(st.upsert, problem);
        // m_queueForServer decides whether a saved record is also queued for sending, in the same
        // transaction as the row.
        if (ok && m_queueForServer) {
            st.queue.bindValue(0, r.id);
            ok = run(st.queue, problem);
        }
        // The first failure stops the loop, and the rollback below undoes the records written
        // before it.
        if (!ok)
            break;
    }
    // Reset before committing, so the reused statements hold nothing open into the next save.
    st.upsert.finish();
    st.queue.finish();
    if (ok && run(st.commit, problem))
        return true;
    StoreProblem ignored;
    run(st.rollback, ignored);
    return false;
}

bool SqliteRecordStore::closeInterrupted(const QSet<QString>& keep, int& closed,
                                         StoreProblem& problem)
{
    closed = 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The select and the updates share one transaction, and everything is rolled back on any
    // failure.
    if (!run(db, QStringLiteral("BEGIN"), problem))
        return false;
    QStringList open;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id FROM sessions WHERE end_reason = 'running'"))) {
            problem = problemOf(q.lastError());
            q.finish();
            return finish(db, false, problem);
        }
        // keep holds the ids of countdowns taken up again; their rows stay running.
        while (q.next())
            if (!keep.contains(q.value(0).toString()))
                open << q.value(0).toString();
    }
    QSqlQuery end(db);
    QSqlQuery queue(db);
    // The end_reason condition makes the update a no-op for a row no longer running; ended_at
    // takes last_seen_at, the last moment the session was recorded alive.
    bool ok = end.prepare(QStringLiteral(
                  "UPDATE sessions SET end_reason = 'interrupted', ended_at = last_seen_at"
                  " WHERE id = ? AND end_reason = 'running'")) &&
              queue.prepare(QString::fromLatin1(kQueue));
    if (!ok)
        problem = problemOf(end.lastError());
    for (const QString& id : open) {
        if (!ok)
            break;
        end.addBindValue(id);
        ok = run(end, problem);
        if (ok && m_queueForServer) {
            queue.addBindValue(id);
            ok = run(queue, problem);
        }
    }
    end.finish();
    queue.finish();
    if (!finish(db, ok, problem))
        return false;
    // closed counts the ids selected, and is set only after the commit succeeded.
    closed = int(open.size());
    return true;
}

bool SqliteRecordStore::queueEverything(StoreProblem& problem)
{
    // Every stored session is queued: ids not yet there at revision 1, queued ones one revision
    // up.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // SQLite wants a WHERE before ON CONFLICT when the rows come from a SELECT.
    return run(db,
               QStringLiteral("INSERT INTO unsent (id, revision) SELECT id, 1 FROM sessions"
                              " WHERE true ON CONFLICT (id) DO UPDATE SET"
                              " revision = unsent.revision + 1"),
               problem);
}

bool SqliteRecordStore::takeUnsent(int limit, std::vector<Unsent>& out, StoreProblem& problem)
{
    out.clear();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // The oldest sessions first, at most limit of them; each row carries its revision, so
    // confirmSent deletes only that revision.
    q.prepare(QStringLiteral(
        "SELECT s.id, u.revision, s.station, s.started_at, s.ended_at, s.planned_seconds,"
        " s.rate_per_hour, s.cost, s.end_reason, s.last_seen_at, s.face_absent_seconds,"
        " s.desktop_ended_at, s.desktop_all_gone, s.open_ended"
        " FROM unsent u JOIN sessions s ON s.id = u.id ORDER BY s.started_at LIMIT ?"));
    q.addBindValue(limit);
    if (!run(q, problem))
        return false;
    QHash<QString, QString> names;
    while (q.next()) {
        Unsent u;
        u.record.id = q.value(0).toString();
        u.revision = q.value(1).toLongLong();
        // readRecord reads columns 2 to 9 and readServiceFacts 10 to 12; open_ended at 13 is read
        // either way.
        const bool readable =
            readRecord(q, 2, u.record, names) && readServiceFacts(q, 10, u.record);
        u.record.openEnded = q.value(13).toInt() != 0;
        // A row that fails to parse is still handed out, marked by unreadable with its raw start,
        // end, reason and last-seen texts, rather than dropped.
        if (!readable)
            // Named by what is wrong with it, so that an owner can find it.
            u.unreadable = QStringLiteral("no se puede leer en este equipo: inicio «%1», fin «%2»,"
                                          " motivo «%3», visto «%4»")
                               .arg(q.value(3).toString(), q.value(4).toString(),
                                    q.value(8).toString(), q.value(9).toString());
        out.push_back(std::move(u));
    }
    return true;
}

bool SqliteRecordStore::setAside(const Unsent& row, const QString& reason, StoreProblem& problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!run(db, QStringLiteral("BEGIN"), problem))
        return false;
    QSqlQuery take(db);
    // Only the revision taken is removed; a record rewritten since carries a higher one and stays
    // queued.
    take.prepare(QStringLiteral("DELETE FROM unsent WHERE id = ? AND revision = ?"));
    take.addBindValue(row.record.id);
    take.addBindValue(row.revision);
    bool ok = run(take, problem);
    // A newer state written meanwhile is not set aside: it is tried in turn.
    if (ok && take.numRowsAffected() > 0) {
        QSqlQuery keep(db);
        // OR REPLACE: a record set aside again replaces its earlier revision and reason.
        keep.prepare(QStringLiteral("INSERT OR REPLACE INTO set_aside (id, revision, reason, at)"
                                    " VALUES (?, ?, ?, ?)"));
        keep.addBindValue(row.record.id);
        keep.addBindValue(row.revision);
        keep.addBindValue(reason);
        // at is wall-clock time; setAsideRows orders by it.
        keep.addBindValue(isoUtcText(QDateTime::currentMSecsSinceEpoch()));
        ok = run(keep, problem);
    }
    take.finish();
    return finish(db, ok, problem);
}

bool SqliteRecordStore::retrySetAside(StoreProblem& problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Requeues each set-aside record that still has a session, at its set-aside revision; an id
    // already queued keeps its entry. The set_aside rows stay until confirmSent removes them.
    return run(db,
               QStringLiteral("INSERT INTO unsent (id, revision) SELECT id, revision FROM set_aside"
                              " WHERE id IN (SELECT id FROM sessions) ON CONFLICT (id) DO NOTHING"),
               problem);
}

bool SqliteRecordStore::setAsideRows(int& count, QStringList& first, int limit,
                                     StoreProblem& problem)
{
    first.clear();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // A record changed since it was set aside waits among the unsent again.
    const QString waiting =
        QStringLiteral(" FROM set_aside WHERE id NOT IN (SELECT id FROM unsent)");
    // count covers every waiting row, while first lists at most limit of them as "id (reason)",
    // the earliest set aside first.
    if (!q.exec(QStringLiteral("SELECT count(*)") + waiting) || !q.next()) {
        problem = problemOf(q.lastError());
        return false;
    }
    count = q.value(0).toInt();
    q.finish();
    // The same query object, reused after finish.
    q.prepare(QStringLiteral("SELECT id, reason") + waiting +
              QStringLiteral(" ORDER BY at, id LIMIT ?"));
    q.addBindValue(limit);
    if (!run(q, problem))
        return false;
    while (q.next())
        first << QStringLiteral("%1 (%2)").arg(q.value(0).toString(), q.value(1).toString());
    return true;
}

bool SqliteRecordStore::absorb(const QString& leftover, StoreProblem& problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery attach(db);
    // Attached before the transaction begins, since SQLite refuses ATTACH inside one.
    attach.prepare(QStringLiteral("ATTACH DATABASE ? AS leftover"));
    attach.addBindValue(leftover);
    if (!run(attach, problem))
        return false;
    attach.finish();
    // IMMEDIATE takes the write lock at once, so the merge and its queue entries are not
    // interleaved with another writer's.
    bool ok = run(db, QStringLiteral("BEGIN IMMEDIATE"), problem);
    if (ok) {
        QSqlQuery has(db);
        ok = has.exec(QStringLiteral(
                 "SELECT count(*) FROM leftover.sqlite_master WHERE name = 'sessions'")) &&
             has.next();
        if (!ok)
            problem = problemOf(has.lastError());
        // A leftover without a sessions table merges nothing and commits empty. Only kColumns are
        // merged, so the service columns and open_ended keep this file's values, or their defaults
        // for a new id; at equal last-seen times the leftover wins only over a row still running
        // here.
        const bool any = ok && has.value(0).toInt() > 0;
        has.finish();
        // The state seen last wins where both files hold the same session (a
        // countdown the other run took up).
        if (any)
            ok = run(db,
                     QStringLiteral("INSERT INTO sessions (id, %1) SELECT id, %1 FROM"
                                    " leftover.sessions WHERE true ON CONFLICT (id) DO UPDATE SET"
                                    " station = excluded.station, ended_at = excluded.ended_at,"
                                    " planned_seconds = excluded.planned_seconds,"
                                    " rate_per_hour = excluded.rate_per_hour,"
                                    " cost = excluded.cost, end_reason = excluded.end_reason,"
                                    " last_seen_at = excluded.last_seen_at"
                                    " WHERE excluded.last_seen_at > sessions.last_seen_at"
                                    " OR (excluded.last_seen_at = sessions.last_seen_at"
                                    " AND sessions.end_reason = 'running')")
                         .arg(QString::fromLatin1(kColumns)),
                     problem);
        // Sending twice does no harm (upsert on id): every one of them goes.
        if (any && ok && m_queueForServer)
            ok = run(db,
                     QStringLiteral("INSERT INTO unsent (id, revision) SELECT id, 1 FROM"
                                    " leftover.sessions WHERE true ON CONFLICT (id) DO UPDATE SET"
                                    " revision = unsent.revision + 1"),
                     problem);
        ok = finish(db, ok, problem);
    }
    StoreProblem ignored;
    // Detached whatever happened, so the attachment never outlives the call; its failure is
    // ignored.
    run(db, QStringLiteral("DETACH DATABASE leftover"), ignored);
    return ok;
}

bool SqliteRecordStore::confirmSent(const std::vector<Unsent>& sent, StoreProblem& problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!run(db, QStringLiteral("BEGIN"), problem))
        return false;
    QSqlQuery q(db);
    QSqlQuery accepted(db);
    // A row rewritten since it was taken keeps its unsent entry and is sent again; its set_aside
    // entry goes whatever the revision.
    bool ok = q.prepare(QStringLiteral("DELETE FROM unsent WHERE id = ? AND revision = ?")) &&
              accepted.prepare(QStringLiteral("DELETE FROM set_aside WHERE id = ?"));
    if (!ok)
        problem = problemOf(q.lastError());
    for (const Unsent& u : sent) {
        if (!ok)
            break;
        q.addBindValue(u.record.id);
        q.addBindValue(u.revision);
        ok = run(q, problem);
        if (ok) {
            accepted.addBindValue(u.record.id);
            ok = run(accepted, problem);
        }
    }
    q.finish();
    accepted.finish();
    return finish(db, ok, problem);
}

bool SqliteRecordStore::unsentCount(int& count, StoreProblem& problem)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM unsent")) || !q.next()) {
        problem = problemOf(q.lastError());
        return false;
    }
    count = q.value(0).toInt();
    return true;
}

QString SqliteRecordStore::reportSql(bool oneStation)
{
    // The range is half-open, from included and to excluded, compared against the stored start
    // text.
    return QStringLiteral("SELECT %1 FROM sessions WHERE started_at >= ? AND started_at < ?%2"
                          " ORDER BY started_at, station")
        .arg(QString::fromLatin1(kColumns),
             oneStation ? QStringLiteral(" AND station = ?") : QString());
}

bool SqliteRecordStore::load(const ReportFilter& filter, std::vector<SessionRecord>& out,
                             StoreProblem& problem)
{
    out.clear();
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Bounds are bound as text in the same form save stores, so the comparison works on the stored
    // values.
    QStringList values = {isoUtcText(filter.fromMs), isoUtcText(filter.toMs)};
    if (!filter.station.isEmpty())
        values << filter.station;
    const QString sql = reportSql(!filter.station.isEmpty());
    // With a native handle the rows are read straight from SQLite; otherwise through Qt's query,
    // with the same SQL and values.
    if (sqlite3* native = nativeHandle(db))
        return loadNative(native, sql, values, out, problem);

    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QString& v : values)
        q.addBindValue(v);
    if (!run(q, problem))
        return false;
    QHash<QString, QString> names;
    SessionRecord r;
    // Unreadable rows are skipped; r is reused, and each push_back stores a copy.
    while (q.next())
        if (readRecord(q, 0, r, names))
            out.push_back(r);
    // next() also returns false on an error; lastError tells that from the end of the rows.
    if (q.lastError().isValid()) {
        problem = problemOf(q.lastError());
        return false;
    }
    return true;
}

bool SqliteRecordStore::stations(QStringList& out, StoreProblem& problem)
{
    out.clear();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(stationsSql())) {
        problem = problemOf(q.lastError());
        return false;
    }
    while (q.next())
        out << q.value(0).toString();
    return true;
}

namespace {

// The first file has the plain name and later ones a number: n = 3 gives records-3.sqlite.
QString numberedRecordsFile(const QString& dir, int n)
{
    return QDir(dir).filePath(n == 1 ? QStringLiteral("records.sqlite")
                                     : QStringLiteral("records-%1.sqlite").arg(n));
}

constexpr int kMostRecordsFiles = 20;

} // namespace

QString chooseRecordsFile(const QString& dir, QStringList& skipped, StoreProblem* unavailable)
{
    // The first missing or healthy file wins; a foreign or newer file is skipped and noted in
    // skipped, and an unavailable one stops the walk with an empty path.
    for (int n = 1; n <= kMostRecordsFiles; ++n) {
        const QString path = numberedRecordsFile(dir, n);
        if (!QFileInfo::exists(path))
            return path;
        StoreProblem problem = SqliteRecordStore::inspect(path);
        if (!problem)
            return path;
        if (problem.kind == StoreProblem::Kind::Unavailable) {
            // Neither this file nor the next: the records wait for this one.
            problem.detail = QStringLiteral("%1: %2").arg(path, problem.detail);
            if (unavailable)
                *unavailable = problem;
            return {};
        }
        skipped << QStringLiteral("%1: %2").arg(path, problemText(problem));
    }
    // All twenty are files that cannot hold records: an empty path, with each reason in skipped.
    return {};
}

QStringList leftoverRecordsFiles(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString dir = info.absolutePath();
    int first = 0;
    // Finds the chosen file's number; a path outside the numbered series leaves first at 0, and
    // the result is empty.
    for (int n = 1; n <= kMostRecordsFiles && first == 0; ++n)
        if (numberedRecordsFile(dir, n) == info.absoluteFilePath())
            first = n;
    QStringList out;
    // Only numbers after the chosen one count, and only files that exist and pass inspect.
    for (int n = first + 1; first > 0 && n <= kMostRecordsFiles; ++n) {
        const QString path = numberedRecordsFile(dir, n);
        if (QFileInfo::exists(path) && !SqliteRecordStore::inspect(path))
            out << path;
    }
    return out;
}

QString recordsDirectory()
{
    // GenericDataLocation can be empty; the fallback is the per-user data directory under home,
    // and the records go in a subdirectory of it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Lurn");
}
