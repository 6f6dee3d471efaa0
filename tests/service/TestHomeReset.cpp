// The customers' home put back from the café's template, on a tree made here:
// the template's files come with the account's ownership, everything of the
// previous customer goes, and what the previous customer planted (links to
// files outside the home, a nest too deep to walk) changes nothing outside.
#include "service/HomeTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Parent directories are made first; false at the first step that fails, with the mode applied
// only after the whole text is written.
bool write(const QString& path, const QByteArray& text, QFile::Permissions mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(mode);
}

// An unreadable file reads as "missing", so a failed comparison prints a telling value instead of
// an empty array.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// lstat reports a link itself, not what it names; on failure the zeroed struct gives mode 0.
struct stat linkStat(const QString& path)
{
    struct stat st
    {
    };
    st.st_mode = 0;
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A template as a café makes one, a home as a customer leaves it, and files
// outside that the customer pointed links at.
class Station final
{
public:
    // ok is true only if every step succeeded, the && chain stopping at the first failure; the
    // template has a 0644 file, a 0600 file, an empty Escritorio directory, a link to
    // /etc/hostname and a set-user tool, while the old home has files plus links into outside, one
    // of them named Escritorio like the template's directory.
    Station()
    {
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
        const QFile::Permissions shared = rw | QFile::ReadGroup | QFile::ReadOther;
        ok = dir.isValid() && write(path("template/.bashrc"), "cafe\n", shared) &&
             write(path("template/.config/app/settings.ini"), "[a]\nb=1\n", rw) &&
             QDir().mkpath(path("template/Escritorio")) &&
             QFile::link(QStringLiteral("/etc/hostname"), path("template/.config/hostname")) &&
             write(path("template/tool"), "#!/bin/sh\n", shared | QFile::ExeOwner) &&
             ::chmod(QFile::encodeName(path("template/tool")).constData(), 04755) == 0 &&
             write(path("outside/secret"), "secret\n", rw) &&
             write(path("outside/dir/keep"), "keep\n", rw) &&
             write(path("homes/cliente/old.txt"), "previous customer\n", rw) &&
             write(path("homes/cliente/.mozilla/profile/cookies.sqlite"), "cookies", rw) &&
             write(path("homes/cliente/.config/app/settings.ini"), "changed", rw) &&
             QFile::link(path("outside/secret"), path("homes/cliente/toFile")) &&
             QFile::link(path("outside/dir"), path("homes/cliente/Escritorio")) &&
             QFile::link(path("outside"), path("homes/cliente/.config/toOutside")) &&
             // A copy half made when the service died: it goes first.
             write(path("homes/.lurn-reset-cliente/half"), "half", rw);
        // Three hundred nested "d" directories, with a link to outside/secret at the bottom.
        QString deep = path("homes/cliente/deep");
        for (int level = 0; level < 300; ++level)
            deep += QStringLiteral("/d");
        ok = ok && QDir().mkpath(deep) &&
             QFile::link(path("outside/secret"), deep + QStringLiteral("/bottom"));
    }

    // The char overload serves literals, the QString one paths taken from data rows.
    QString path(const char* relative) const { return dir.filePath(QLatin1String(relative)); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Untouched, as the test made them.
    bool outsideUntouched() const
    {
        // outside must still hold exactly its two entries, secret and dir, with their contents
        // intact.
        return contents(path("outside/secret")) == "secret\n" &&
               contents(path("outside/dir/keep")) == "keep\n" &&
               QDir(path("outside"))
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                       .size() == 2;
    }

    // QTemporaryDir removes the whole tree when the Station is destroyed.
    QTemporaryDir dir;
    bool ok = false;
};

} // namespace

class TestHomeReset final : public QObject
{
    Q_OBJECT
private slots:
    void putsTheTemplateBack_data();
    void putsTheTemplateBack();
    void makesAMissingHome();
    void leavesTheHomeAlone_data();
    void leavesTheHomeAlone();
};

void TestHomeReset::putsTheTemplateBack_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::newRow("the running user's account") << uint(::getuid()) << uint(::getgid());
    // Root's service giving the home to an account that is not its own.
    QTest::newRow("as root, another account") << 54321u << 54322u;
}

void TestHomeReset::putsTheTemplateBack()
{
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    // Only the second row needs root; the running user's row always runs.
    if (uid != ::getuid() && ::getuid() != 0)
        QSKIP("giving files to another account needs root");
    Station station;
    QVERIFY(station.ok);
    const QString home = station.path("homes/cliente");

    const HomeTreeResult result =
        resetHomeTree({home, station.path("template"), uid_t(uid), gid_t(gid), {}});
    QVERIFY2(result.replaced && result.problem.isEmpty(), qPrintable(result.problem));

    QVERIFY(station.outsideUntouched());
    // The previous customer's old.txt, .mozilla, toFile and deep are gone; only the template's
    // four entries remain.
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QStringLiteral(".bashrc"), QStringLiteral(".config"),
                          QStringLiteral("Escritorio"), QStringLiteral("tool")}));
    // The customer's toOutside link is gone from .config, leaving the template's two entries.
    QCOMPARE(QDir(home + QStringLiteral("/.config"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QStringLiteral("app"), QStringLiteral("hostname")}));
    QCOMPARE(contents(home + QStringLiteral("/.bashrc")), QByteArray("cafe\n"));
    QCOMPARE(contents(home + QStringLiteral("/.config/app/settings.ini")),
             QByteArray("[a]\nb=1\n"));
    // The template's link is a link in the home, not the file it names.
    QCOMPARE(QFileInfo(home + QStringLiteral("/.config/hostname")).symLinkTarget(),
             QStringLiteral("/etc/hostname"));
    // Escritorio is now the template's real directory, not the customer's link to outside/dir.
    QVERIFY(QFileInfo(home + QStringLiteral("/Escritorio")).isDir());
    QVERIFY(!QFileInfo(home + QStringLiteral("/Escritorio")).isSymLink());
    // homes holds only cliente: the half-made .lurn-reset-cliente copy is gone too.
    QCOMPARE(QDir(station.path("homes"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("cliente")});

    const struct stat top = linkStat(home);
    // The home's top directory is 0700, whatever the template's own mode.
    QCOMPARE(top.st_mode & 07777, mode_t(0700));
    QCOMPARE(linkStat(home + QStringLiteral("/.bashrc")).st_mode & 07777, mode_t(0644));
    QCOMPARE(linkStat(home + QStringLiteral("/.config/app/settings.ini")).st_mode & 07777,
             mode_t(0600));
    // No set-user bit on a file the customer owns.
    QCOMPARE(linkStat(home + QStringLiteral("/tool")).st_mode & 07777, mode_t(0755));
    // The iterator never yields its starting directory, so the home is added by hand; lstat below
    // checks each link's own ownership, not its target's.
    QDirIterator all(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    QStringList owned{home};
    while (all.hasNext())
        owned.append(all.next());
    for (const QString& path : owned) {
        const struct stat st = linkStat(path);
        QVERIFY2(st.st_uid == uid && st.st_gid == gid, qPrintable(path));
    }
}

// homes/nuevo does not exist beforehand; the reset creates it from the template with mode 0700.
void TestHomeReset::makesAMissingHome()
{
    Station station;
    QVERIFY(station.ok);
    const QString home = station.path("homes/nuevo");
    const HomeTreeResult result =
        resetHomeTree({home, station.path("template"), ::getuid(), ::getgid(), {}});
    QVERIFY2(result.replaced && result.problem.isEmpty(), qPrintable(result.problem));
    QCOMPARE(contents(home + QStringLiteral("/.bashrc")), QByteArray("cafe\n"));
    QCOMPARE(linkStat(home).st_mode & 07777, mode_t(0700));
}

// Every row expects no replacement, a non-empty problem, outside untouched and old.txt still in
// place.
void TestHomeReset::leavesTheHomeAlone_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("templateDir");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("no template") << "homes/cliente"
                                 << "missing" << false;
    QTest::newRow("the template inside the home") << "homes/cliente"
                                                  << "homes/cliente/.config" << false;
    // In the station's tree homes/cliente/Escritorio is a link to outside/dir.
    QTest::newRow("the template a link") << "homes/cliente"
                                         << "homes/cliente/Escritorio" << false;
    // Only root can put a link in /home; whatever it points at stays.
    QTest::newRow("the home a link") << "homes/cliente/.config/toOutside"
                                     << "template" << false;
    // outside/secret is a regular file, not a directory.
    QTest::newRow("the home a file") << "outside/secret"
                                     << "template" << false;
    // Only in this row does the fifth member's callable return false.
    QTest::newRow("a login while the copy was made") << "homes/cliente"
                                                     << "template" << true;
}

void TestHomeReset::leavesTheHomeAlone()
{
    QFETCH(QString, home);
    QFETCH(QString, templateDir);
    QFETCH(bool, loggedIn);
    Station station;
    QVERIFY(station.ok);
    const HomeTreeResult result =
        resetHomeTree({station.path(home), station.path(templateDir), ::getuid(), ::getgid(),
                       [loggedIn] { return !loggedIn; }});
    // Nothing is replaced: replaced is false and a problem is given.
    QVERIFY(!result.replaced);
    QVERIFY(!result.problem.isEmpty());
    QVERIFY(station.outsideUntouched());
    // The previous customer's file survives every refused reset.
    QCOMPARE(contents(station.path("homes/cliente/old.txt")), QByteArray("previous customer\n"));
    // The copy made for nothing is gone (the others never started one).
    if (loggedIn)
        QVERIFY(!QFileInfo::exists(station.path("homes/.lurn-reset-cliente")));
}

QTEST_GUILESS_MAIN(TestHomeReset)
#include "TestHomeReset.moc"
