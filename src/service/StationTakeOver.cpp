/*
 * Moves a user account's station setup into the root service. Settings (program list, rates,
 * operator password and records settings) are copied from the user's config into the service's
 * config, and the matching ~/.pgpass line goes into the service's private password file. The
 * user's SQLite records are absorbed into the service's store, and each step writes a line to a
 * report. Settings come first because the server address they hold picks the password line.
 * runTakeOver checks for root, finds the home and calls takeOverStation; runSetPassword writes
 * only the operator password from standard input.
 */
#include "service/StationTakeOver.h"

#include "platform/SettingsStore.h"
#include "records/RecordsSettings.h"
#include "records/ServerAddress.h"
#include "records/SqliteRecordStore.h"
#include "service/OperatorConfig.h"
#include "service/ServiceRecords.h"
#include "settings/SettingsIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fields of a ~/.pgpass line, split on the ':' that are not escaped; the
// last field (the password) keeps its own ':' and '\'.
QStringList pgpassFields(const QString& line)
{
    QStringList fields;
    QString field;
    // Once four fields are split, the rest of the line is taken verbatim: "h:5432:db:u:pa\:ss"
    // gives h, 5432, db, u, "pa\:ss". A line ending right after its fourth ':' gives a fifth,
    // empty field, and one with fewer than four ':' gives fewer than five fields, which matches()
    // rejects.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (fields.size() == 4) {
            field = line.mid(i);
            break;
        }
        // A backslash takes the next character literally, so "\:" is a colon inside a field; a
        // trailing backslash has no next character and is kept as itself.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            field += line.at(++i);
        } else if (c == QLatin1Char(':')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// What libpq looks for in a password file for this address, as its own
// lookup fills the blanks.
QStringList pgpassKey(const ServerAddress& a, const QString& userName)
{
    // Only the first of a comma-separated host or port list counts. An empty host or a socket
    // directory such as "/run/postgresql" becomes "localhost".
    QString host = a.host.section(QLatin1Char(','), 0, 0);
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        host = QStringLiteral("localhost");
    QString port = a.port.section(QLatin1Char(','), 0, 0);
    if (port.isEmpty())
        port = QStringLiteral("5432");
    // The role defaults to the account's name, and the database defaults to the role.
    const QString user = a.user.isEmpty() ? userName : a.user;
    const QString database = a.database.isEmpty() ? user : a.database;
    return {host, port, database, user};
}

bool matches(const QStringList& fields, const QStringList& key)
{
    // A line without a fifth field has no password to take; '*' in any of the first four fields
    // matches anything.
    if (fields.size() < 5)
        return false;
    for (int i = 0; i < 4; ++i)
        if (fields.at(i) != QLatin1String("*") && fields.at(i) != key.at(i))
            return false;
    return true;
}

// The user owns the home: a file there may be a link to one of root's, or a
// pipe that never ends. Only a file of its own is read.
bool isPlainFile(const QString& path)
{
    // isFile() follows links, so the isSymLink() test is what turns a link away; isFile() alone
    // already excludes pipes and directories.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

QString notPlainText(const QString& path)
{
    return QCoreApplication::translate("ServiceTakeOver",
                                       "%1 no es un archivo corriente (¿un enlace?): no se toma.")
        .arg(path);
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as no lines, the same as an empty one; blank lines are
    // dropped.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Written whole, root's alone (0600): libpq ignores a password file that
// others may read.
bool writePrivate(const QString& path, const QByteArray& bytes, QString& why)
{
    // QSaveFile writes to a temporary file and commit() moves it into place, so the permissions
    // are already 0600 when the file appears under its name, and a failed write leaves the old
    // file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit()) {
        why = file.errorString();
        return false;
    }
    return true;
}

// The line of ~/.pgpass for the station's server, put in the service's file
// in place of any line there for the same server and role.
bool takePassword(const TakeOverPlaces& places, const QString& server, QTextStream& out)
{
    QString why;
    const std::optional<ServerAddress> address = parseServerAddress(server, why);
    if (!address) {
        out << QCoreApplication::translate("ServiceTakeOver",
                                           "La dirección del servidor no se puede leer: %1")
                   .arg(why)
            << '\n';
        return false;
    }
    const QStringList key = pgpassKey(*address, places.userName);
    const QString userFile = places.userHome + QStringLiteral("/.pgpass");
    QString found;
    // A dangling link does not "exist" but is still a link, so it is refused here rather than read
    // as no password file.
    if ((QFileInfo::exists(userFile) || QFileInfo(userFile).isSymLink()) &&
        !isPlainFile(userFile)) {
        out << notPlainText(userFile) << '\n';
        return false;
    }
    // The first uncommented matching line wins, as in libpq's own lookup.
    for (const QString& line : readLines(userFile)) {
        if (!line.startsWith(QLatin1Char('#')) && matches(pgpassFields(line), key)) {
            found = line;
            break;
        }
    }
    if (found.isEmpty()) {
        out << QCoreApplication::translate(
                   "ServiceTakeOver",
                   "En %1 no hay ninguna clave para %2: póngala en %3 (modo 0600, de root).")
                   .arg(userFile, key.join(QLatin1Char(':')), places.passwordFilePath)
            << '\n';
        return false;
    }
    // The found line's own first four fields, wildcards included, decide which old lines it
    // replaces; lines for other servers or roles stay, and the new one goes last.
    const QStringList ours = pgpassFields(found).mid(0, 4);
    QStringList lines;
    for (const QString& line : readLines(places.passwordFilePath))
        if (pgpassFields(line).mid(0, 4) != ours)
            lines << line;
    lines << found;
    if (!writePrivate(places.passwordFilePath, (lines.join(QLatin1Char('\n')) + '\n').toUtf8(),
                      why)) {
        out << QCoreApplication::translate("ServiceTakeOver", "No se puede escribir %1: %2")
                   .arg(places.passwordFilePath, why)
            << '\n';
        return false;
    }
    // key.at(3) is the role the password belongs to.
    out << QCoreApplication::translate("ServiceTakeOver",
                                       "  la clave del rol %1 en el servidor (de %2)")
               .arg(key.at(3), userFile)
        << '\n';
    return true;
}

bool takeRecords(const TakeOverPlaces& places, QTextStream& out)
{
    const QString userFile = places.userHome + QStringLiteral("/.local/share/Lurn/records.sqlite");
    // A dangling link exists not, but is no absence of records either.
    if (!QFileInfo::exists(userFile) && !QFileInfo(userFile).isSymLink()) {
        out << QCoreApplication::translate("ServiceTakeOver", "  no hay registros en %1")
                   .arg(userFile)
            << '\n';
        return true;
    }
    if (!isPlainFile(userFile)) {
        out << notPlainText(userFile) << '\n';
        return false;
    }
    QDir().mkpath(places.stateDirectory);
    SqliteRecordStore store(places.stateDirectory + QStringLiteral("/records.sqlite"));
    // The service sends them; the server keeps what it had of them.
    store.setQueueForServer(true);
    StoreProblem problem;
    // absorb runs only on a store that opened; either failure fills problem.detail for the report.
    if (!store.open(problem) || !store.absorb(userFile, problem)) {
        out << QCoreApplication::translate("ServiceTakeOver",
                                           "Los registros de %1 no se pueden tomar: %2")
                   .arg(userFile, problem.detail)
            << '\n';
        return false;
    }
    out << QCoreApplication::translate("ServiceTakeOver", "  los registros de %1").arg(userFile)
        << '\n';
    return true;
}

} // namespace

bool takeOverStation(const TakeOverPlaces& places, QString& report)
{
    QTextStream out(&report);
    const QString userSettings = places.userHome + QStringLiteral("/.config/Lurn.conf");
    out << QCoreApplication::translate("ServiceTakeOver", "Tomado de la cuenta de %1:")
               .arg(places.userName)
        << '\n';
    // ok collects every step's result, and a failed step does not stop the later ones, so the
    // report covers all three.
    bool ok = true;
    QString server;
    if (!QFileInfo::exists(userSettings) && !QFileInfo(userSettings).isSymLink()) {
        out << QCoreApplication::translate("ServiceTakeOver", "  no hay ajustes en %1")
                   .arg(userSettings)
            << '\n';
    } else if (!isPlainFile(userSettings)) {
        out << notPlainText(userSettings) << '\n';
        ok = false;
    } else {
        // Any SettingsError while loading the user's file or saving the service's file lands in
        // the catch, and then server stays empty.
        try {
            platform::SettingsStore user(platform::SettingsStore::FilePath{userSettings});
            QStringList errors;
            const StoredSettings settings = loadSettings(user, errors);
            const RecordsSettings records = loadRecordsSettings(user);
            QDir().mkpath(QFileInfo(places.configPath).absolutePath());
            platform::SettingsStore service(platform::SettingsStore::FilePath{places.configPath});
            saveSettings(service, settings);
            saveRecordsSettings(service, records);
            // The server is known only when the settings were taken, so without it no password
            // line is looked for.
            server = records.server;
            out << QCoreApplication::translate(
                       "ServiceTakeOver",
                       "  la lista de programas (%1), las tarifas (%2 y %3) y la clave del "
                       "operador, en %4")
                       .arg(settings.names.size())
                       .arg(settings.rate1, settings.rate2, places.configPath)
                << '\n';
            out << QCoreApplication::translate("ServiceTakeOver",
                                               "  el puesto «%1» y el servidor «%2»")
                       .arg(records.station, records.server)
                << '\n';
            // Problems loadSettings reports are listed but do not make the take-over fail.
            for (const QString& error : errors)
                out << "  " << error << '\n';
        } catch (const platform::SettingsError& e) {
            out << QCoreApplication::translate("ServiceTakeOver",
                                               "Los ajustes no se pueden tomar: %1")
                       .arg(QString::fromUtf8(e.what()))
                << '\n';
            ok = false;
        }
    }
    if (!server.isEmpty())
        ok = takePassword(places, server, out) && ok;
    ok = takeRecords(places, out) && ok;
    // The closing instructions are written whether or not the steps succeeded.
    out << QCoreApplication::translate("ServiceTakeOver", "En la cuenta de %1, ahora:")
               .arg(places.userName)
        << '\n'
        << QCoreApplication::translate(
               "ServiceTakeOver",
               "  systemctl --user disable --now lurn.service (como %1): la cara del servicio "
               "sustituye al Lurn de la sesión")
               .arg(places.userName)
        << '\n'
        << QCoreApplication::translate(
               "ServiceTakeOver",
               "  borre %1/.pgpass (o su línea del servidor) y %1/.local/share/Lurn: el cliente "
               "no debe tener la clave del rol ni los registros")
               .arg(places.userHome)
        << '\n';
    return ok;
}

int runTakeOver(const QString& user)
{
    // Only root can read the user's home regardless of its modes and write the service's root-only
    // files.
    if (::geteuid() != 0) {
        std::fprintf(stderr, "lurnd: %s\n",
                     qPrintable(QCoreApplication::translate("ServiceTakeOver",
                                                            "--take-over se ejecuta como root.")));
        return 1;
    }
    const QByteArray name = user.toLocal8Bit();
    // The account's home comes from the password database, not from $HOME, which belongs to the
    // caller.
    const passwd* account = ::getpwnam(name.constData());
    if (!account) {
        std::fprintf(
            stderr, "lurnd: %s\n",
            qPrintable(QCoreApplication::translate("ServiceTakeOver", "No existe el usuario %1.")
                           .arg(user)));
        return 1;
    }
    const TakeOverPlaces places{user, QFile::decodeName(account->pw_dir), operatorConfigPath(),
                                servicePasswordFilePath(), serviceStateDirectory()};
    ::umask(077);
    QString report;
    const bool ok = takeOverStation(places, report);
    // The whole report goes to stdout on success and to stderr on any failure; the exit status is
    // 0 or 1 accordingly.
    std::fputs(report.toLocal8Bit().constData(), ok ? stdout : stderr);
    return ok ? 0 : 1;
}

int runSetPassword()
{
    QTextStream in(stdin);
    // Only the first line of standard input is read, so the password cannot contain a newline; an
    // empty line or end of input is refused.
    const QString password = in.readLine();
    if (password.isEmpty()) {
        std::fprintf(
            stderr, "lurnd: %s\n",
            qPrintable(QCoreApplication::translate(
                "ServiceTakeOver", "No se ha leído ninguna clave de la entrada estándar.")));
        return 1;
    }
    const QString path = operatorConfigPath();
    try {
        ::umask(077);
        QDir().mkpath(QFileInfo(path).absolutePath());
        platform::SettingsStore store(platform::SettingsStore::FilePath{path});
        QStringList errors;
        // The stored settings are loaded first so that saving keeps the names and rates; load
        // problems are ignored here, and only the password is replaced.
        StoredSettings settings = loadSettings(store, errors);
        settings.password = password;
        saveSettings(store, settings);
    } catch (const platform::SettingsError& e) {
        std::fprintf(stderr, "lurnd: %s: %s\n", qPrintable(path), e.what());
        return 1;
    }
    std::printf("%s\n", qPrintable(QCoreApplication::translate("ServiceTakeOver",
                                                               "Clave del operador guardada en %1.")
                                       .arg(path)));
    return 0;
}
