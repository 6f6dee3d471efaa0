// lurnd --take-over on a station installed before the service: a user's home
// made here as Lurn leaves it (its settings, its ~/.pgpass, its records file),
// taken over into the service's files, twice. And lurnd --set-password, run
// as the operator runs it.
#include "platform/SettingsStore.h"
#include "records/RecordsSettings.h"
#include "records/RecordsTestSupport.h"
#include "records/SqliteRecordStore.h"
#include "service/OperatorConfig.h"
#include "service/StationTakeOver.h"
#include "settings/SettingsIO.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the take-over of a station set up before the service, and the password-setting command.
// Each case builds a fake root in a temporary directory and fills a user's home with settings, a
// password file and a records database. It then runs takeOverStation, or the built lurnd binary,
// and reads back what reached the service's config, password file and state directory. The first
// case takes over twice and needs identical bytes both times. The second covers refusals, each
// leaving no file behind.
const QString kServer = QStringLiteral("postgresql://lurn_pc03@caja.local/cafe");
constexpr std::int64_t kTen = 1'765'360'800'000LL; // 2025-12-10 10:00 UTC

// Builds a well-formed UUID whose last group is n zero-padded to twelve digits, so uuid(2) ends in
// 000000000002; the ids then sort in the order of n, which the unsent check below relies on.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// An unreadable or absent file yields the text "missing" rather than an empty array, so it can
// never pass for a file that exists but is empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// The parent directories are made first because the store is given only a file path; save runs
// only when open succeeded, and either failure gives false.
bool writeRecords(const QString& path, const std::vector<SessionRecord>& records)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteRecordStore store(path);
    StoreProblem problem;
    return store.open(problem) && store.save(records, problem);
}

} // namespace

class TestStationTakeOver final : public QObject
{
    Q_OBJECT
private slots:
    void takesTheUsersStationOnce();
    void takeOverWithoutServerOrRecords();
    void setPasswordKeepsTheRest();
};

void TestStationTakeOver::takesTheUsersStationOnce()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home/pepe"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    {
        platform::SettingsStore user(
            platform::SettingsStore::FilePath{home + QStringLiteral("/.config/Lurn.conf")});
        StoredSettings settings;
        settings.names = {QStringLiteral("firefox"), QStringLiteral("Solitario: partida")};
        settings.rate1 = QStringLiteral("450");
        settings.rate2 = QStringLiteral("900");
        settings.password = QStringLiteral("clave:con:dos puntos");
        saveSettings(user, settings);
        saveRecordsSettings(user, {QStringLiteral("PC03"), kServer});
    }
    // Another server's line first, then the station's, then a later one that
    // libpq would never reach for this server.
    QFile pgpass(home + QStringLiteral("/.pgpass"));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    // Only the middle line may reach the service's file, with its escaped colon kept as it stands,
    // as the comparison of the copied file below shows.
    pgpass.write("otra.local:5432:cafe:lurn_pc03:no\n"
                 "# the station's role\n"
                 "caja.local:5432:cafe:lurn_pc03:se\\:creto\n"
                 "*:*:*:lurn_pc03:tampoco\n");
    pgpass.close();
    const SessionRecord ended =
        sessionRecord(uuid(1), QStringLiteral("PC03"), kTen, 40, EndReason::TimeUp);
    const SessionRecord running = sessionRecord(uuid(2), QStringLiteral("PC03"), kTen + 7'200'000);
    QVERIFY(
        writeRecords(home + QStringLiteral("/.local/share/Lurn/records.sqlite"), {ended, running}));

    const TakeOverPlaces places{QStringLiteral("pepe"), home,
                                root.filePath(QStringLiteral("etc/lurn/lurnd.conf")),
                                root.filePath(QStringLiteral("etc/lurn/pgpass")),
                                root.filePath(QStringLiteral("var/lib/lurn"))};
    // The service has already recorded a session of its own.
    const SessionRecord own =
        sessionRecord(uuid(3), QStringLiteral("PC03"), kTen + 3'600'000, 10, EndReason::Stopped);
    // This record starts an hour after the ended one and an hour before the running one, so the
    // merged rows checked below come out in start-time order: ended, own, running.
    QVERIFY(writeRecords(places.stateDirectory + QStringLiteral("/records.sqlite"), {own}));

    QByteArray firstConfig, firstPassword;
    // The second run meets service files the first run already wrote; it must still succeed and
    // leave the config and password file byte for byte as they were.
    for (int run = 1; run <= 2; ++run) {
        QString report;
        QVERIFY2(takeOverStation(places, report), qPrintable(report));
        // What was taken, and what the operator still has to do by hand.
        QVERIFY2(report.contains(QLatin1String("caja.local")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("systemctl --user disable --now lurn.service")),
                 qPrintable(report));
        QVERIFY2(report.contains(home + QStringLiteral("/.pgpass")), qPrintable(report));

        // The title holding a colon and a space stays one entry, and the password keeps its colons
        // and space, so both pass through the operator config's format intact.
        const OperatorConfig config = loadOperatorConfig(places.configPath);
        QCOMPARE(config.names,
                 QStringList({QStringLiteral("firefox"), QStringLiteral("Solitario: partida")}));
        QCOMPARE(config.rate1, std::optional<std::int32_t>(450));
        QCOMPARE(config.rate2, std::optional<std::int32_t>(900));
        QCOMPARE(config.password, QStringLiteral("clave:con:dos puntos"));
        platform::SettingsStore service(platform::SettingsStore::FilePath{places.configPath});
        const RecordsSettings where = loadRecordsSettings(service);
        QCOMPARE(where.station, QStringLiteral("PC03"));
        QCOMPARE(where.server, kServer);

        QCOMPARE(contents(places.passwordFilePath),
                 QByteArray("caja.local:5432:cafe:lurn_pc03:se\\:creto\n"));
        // Only the owner may read or write the copied password file; the User flags appear beside
        // the Owner ones because Qt sets both when the test runs as the file's owner.
        QCOMPARE(QFile::permissions(places.passwordFilePath),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The config holds the station password, so every group and other bit must be clear; the
        // owner's bits are left unchecked.
        QCOMPARE(QFile::permissions(places.configPath) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        RecordsFile records(places.stateDirectory + QStringLiteral("/records.sqlite"));
        // The user's two records are merged with the one the service already had, none lost or
        // doubled, even on the second run.
        QCOMPARE(records.rows(), QStringList({rowText(ended), rowText(own), rowText(running)}));
        // The user's queued for the server: the service sends what the
        // user's Lurn may not have sent.
        QCOMPARE(records
                     .value(QStringLiteral("SELECT group_concat(id, ' ') FROM"
                                           " (SELECT id FROM unsent ORDER BY id)"))
                     .toString(),
                 uuid(1) + QLatin1Char(' ') + uuid(2));
        // The first run's files become the reference that the second run is compared against.
        if (run == 1) {
            firstConfig = contents(places.configPath);
            firstPassword = contents(places.passwordFilePath);
        } else {
            QCOMPARE(contents(places.configPath), firstConfig);
            QCOMPARE(contents(places.passwordFilePath), firstPassword);
        }
    }
}

// Settings holding only a password: the take-over succeeds and writes the config, but without a
// records server or records file it has nothing else to copy.
void TestStationTakeOver::takeOverWithoutServerOrRecords()
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home/ana"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    {
        platform::SettingsStore user(
            platform::SettingsStore::FilePath{home + QStringLiteral("/.config/Lurn.conf")});
        StoredSettings settings;
        settings.password = QStringLiteral("x");
        saveSettings(user, settings);
    }
    const TakeOverPlaces places{
        QStringLiteral("ana"), home, root.filePath(QStringLiteral("etc/lurnd.conf")),
        root.filePath(QStringLiteral("etc/pgpass")), root.filePath(QStringLiteral("state"))};
    QString report;
    QVERIFY2(takeOverStation(places, report), qPrintable(report));
    QCOMPARE(loadOperatorConfig(places.configPath).password, QStringLiteral("x"));
    // No server, no role's password to take; no records, no file made for them.
    QVERIFY(!QFile::exists(places.passwordFilePath));
    QVERIFY(!QFile::exists(places.stateDirectory + QStringLiteral("/records.sqlite")));

    // A server whose role's password the user's ~/.pgpass lacks: said, and failed.
    {
        platform::SettingsStore user(
            platform::SettingsStore::FilePath{home + QStringLiteral("/.config/Lurn.conf")});
        saveRecordsSettings(user, {QStringLiteral("PC09"), kServer});
    }
    report.clear();
    // With a server named but no matching password line in the home, the take-over fails and its
    // report names the password file it could not write.
    QVERIFY(!takeOverStation(places, report));
    QVERIFY2(report.contains(places.passwordFilePath), qPrintable(report));

    // The home is the user's: links to files of root's are not followed.
    QFile secret(root.filePath(QStringLiteral("secret")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("*:*:*:*:de root\n");
    secret.close();
    // Both links are reported in one failed run, and neither the password file nor the records
    // file is made. The records link points at a file that does not exist, yet it is still refused
    // as not a regular file.
    QVERIFY(QFile::link(secret.fileName(), home + QStringLiteral("/.pgpass")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.local/share/Lurn")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere.sqlite")),
                        home + QStringLiteral("/.local/share/Lurn/records.sqlite")));
    report.clear();
    QVERIFY(!takeOverStation(places, report));
    QVERIFY2(report.contains(QStringLiteral("%1/.pgpass no es un archivo corriente").arg(home)),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("records.sqlite no es un archivo corriente")),
             qPrintable(report));
    QVERIFY(!QFile::exists(places.passwordFilePath));
    QVERIFY(!QFile::exists(places.stateDirectory + QStringLiteral("/records.sqlite")));
}

void TestStationTakeOver::setPasswordKeepsTheRest()
{
    QTemporaryDir root;
    const QString config = root.filePath(QStringLiteral("lurnd.conf"));
    {
        platform::SettingsStore store(platform::SettingsStore::FilePath{config});
        StoredSettings settings;
        settings.names = {QStringLiteral("gimp")};
        settings.rate1 = QStringLiteral("300");
        settings.password = QStringLiteral("vieja");
        saveSettings(store, settings);
        saveRecordsSettings(store, {QStringLiteral("PC04"), kServer});
    }
    // Runs the built binary named by LURN_LURND and returns its exit code, or -1 on a crash or
    // after 60 s without finishing, so a hang can match neither 0 nor 1.
    const auto setPassword = [&](const QByteArray& input) {
        QProcess lurnd;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points lurnd at the temporary root, so it edits the lurnd.conf written above and not a
        // real one.
        env.insert(QStringLiteral("CONFIGURATION_DIRECTORY"), root.path());
        lurnd.setProcessEnvironment(env);
        lurnd.start(QStringLiteral(LURN_LURND), {QStringLiteral("--set-password")});
        lurnd.write(input);
        // Closing stdin gives lurnd end of input after the written bytes; with an empty input it
        // reads no line at all.
        lurnd.closeWriteChannel();
        if (!lurnd.waitForFinished(60'000))
            return -1;
        return lurnd.exitStatus() == QProcess::NormalExit ? lurnd.exitCode() : -1;
    };
    // The trailing newline is not part of the stored password, and the names, rate and records
    // server written earlier all survive the rewrite.
    QCOMPARE(setPassword("nueva clave\n"), 0);
    OperatorConfig read = loadOperatorConfig(config);
    QCOMPARE(read.password, QStringLiteral("nueva clave"));
    QCOMPARE(read.names, QStringList{QStringLiteral("gimp")});
    QCOMPARE(read.rate1, std::optional<std::int32_t>(300));
    platform::SettingsStore store(platform::SettingsStore::FilePath{config});
    QCOMPARE(loadRecordsSettings(store).server, kServer);

    // Nothing read: the old password stays.
    QCOMPARE(setPassword(""), 1);
    // Exit code 1 for empty input leaves the file untouched, so the password set above is still
    // there.
    QCOMPARE(loadOperatorConfig(config).password, QStringLiteral("nueva clave"));
}

QTEST_GUILESS_MAIN(TestStationTakeOver)
#include "TestStationTakeOver.moc"
