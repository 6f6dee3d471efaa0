#include "service/HomeTree.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How deep the deletion descends with a descriptor held per level; a deeper
// nest (a customer can make one thousands deep) is moved up to the top of
// the doomed tree and taken from there, so no tree runs out of descriptors.
constexpr int kMostDepth = 64;

// A descriptor closed when it goes out of scope.
class Fd final
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A directory's listing, read through its own descriptor (the caller's
// stays open and at its place).
class Listing final
{
public:
    explicit Listing(int dirFd)
    {
        const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_dir = own < 0 ? nullptr : ::fdopendir(own);
        if (own >= 0 && !m_dir)
            ::close(own);
    }
    ~Listing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool ok() const { return m_dir != nullptr; }
    // Every name but . and ..
    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        while (dirent* entry = ::readdir(m_dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                all.push_back(name);
        }
        return all;
    }

private:
    DIR* m_dir = nullptr;
};

QString errnoText(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

int openDirectoryAt(int dirFd, const std::string& name)
{
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Only what a home's files mean: no set-user or set-group bits, which a
// template made by hand might carry.
mode_t plainMode(mode_t mode)
{
    return mode & (S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX);
}

class TemplateCopy final
{
public:
    TemplateCopy(uid_t uid, gid_t gid) : m_uid(uid), m_gid(gid) {}

    // Copies the contents of the directory from into to, giving each entry
    // the account's ownership and the template's mode.
    bool copyDirectory(int from, int to, const QString& where)
    {
        Listing listing(from);
        if (!listing.ok())
            return fail(errnoText(where));
        for (const std::string& name : listing.names()) {
            const QString path = where + QLatin1Char('/') + QString::fromStdString(name);
            struct stat st
            {
            };
            if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(errnoText(path));
            bool done = true;
            if (S_ISDIR(st.st_mode))
                done = copySubdirectory(from, to, name, st, path);
            else if (S_ISREG(st.st_mode))
                done = copyFile(from, to, name, st, path);
            else if (S_ISLNK(st.st_mode))
                done = copyLink(from, to, name, path);
            // Sockets, pipes and devices in a template are leftovers of a
            // session, not part of a home.
            if (!done)
                return false;
        }
        return true;
    }

    QString problem() const { return m_problem; }

private:
    bool fail(const QString& problem)
    {
        m_problem = problem;
        return false;
    }

    bool copySubdirectory(int from, int to, const std::string& name, const struct stat& st,
                          const QString& path)
    {
        Fd source(openDirectoryAt(from, name));
        if (!source.ok())
            return fail(errnoText(path));
        if (::mkdirat(to, name.c_str(), 0700) != 0)
            return fail(errnoText(path));
        Fd target(openDirectoryAt(to, name));
        if (!target.ok() || !copyDirectory(source.get(), target.get(), path))
            return m_problem.isEmpty() ? fail(errnoText(path)) : false;
        return own(target.get(), st, path);
    }

    bool copyFile(int from, int to, const std::string& name, const struct stat& st,
                  const QString& path)
    {
        Fd source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.ok())
            return fail(errnoText(path));
        Fd target(
            ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!target.ok())
            return fail(errnoText(path));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(errnoText(path));
            if (got == 0)
                break;
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::write(target.get(), buffer + written, size_t(got - written));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0)
                    return fail(errnoText(path));
                written += put;
            }
        }
        return own(target.get(), st, path);
    }

    bool copyLink(int from, int to, const std::string& name, const QString& path)
    {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(from, name.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            return fail(errnoText(path));
        target.resize(size_t(length));
        if (::symlinkat(target.c_str(), to, name.c_str()) != 0 ||
            ::fchownat(to, name.c_str(), m_uid, m_gid, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errnoText(path));
        return true;
    }

    // The owner first: a change of owner clears the mode's special bits.
    bool own(int fd, const struct stat& st, const QString& path)
    {
        if (::fchown(fd, m_uid, m_gid) != 0 || ::fchmod(fd, plainMode(st.st_mode)) != 0)
            return fail(errnoText(path));
        return true;
    }

    const uid_t m_uid;
    const gid_t m_gid;
    QString m_problem;
};

class TreeRemoval final
{
public:
    // Empties the directory top (then the caller removes it). Whatever
    // cannot go is said in problems() and stays.
    void emptyTop(int top)
    {
        struct stat st
        {
        };
        if (::fstat(top, &st) != 0) {
            m_problems.append(errnoText(QStringLiteral("fstat")));
            return;
        }
        m_device = st.st_dev;
        // Each round may move deep nests up to the top; they go next round.
        for (int round = 0; round < 1000; ++round) {
            m_movedUp = false;
            emptyDirectory(top, top, 0);
            if (!m_movedUp)
                return;
        }
    }

    QStringList problems() const { return m_problems; }

private:
    void emptyDirectory(int dir, int top, int depth)
    {
        Listing listing(dir);
        if (!listing.ok()) {
            m_problems.append(errnoText(QStringLiteral("a directory of the old home")));
            return;
        }
        for (const std::string& name : listing.names()) {
            struct stat st
            {
            };
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISDIR(st.st_mode)) {
                // A link is removed as a link; its target is never looked at.
                if (::unlinkat(dir, name.c_str(), 0) != 0)
                    m_problems.append(errnoText(QString::fromStdString(name)));
                continue;
            }
            if (st.st_dev != m_device) {
                // Something mounted there: never emptied through the home.
                m_problems.append(QStringLiteral("%1: another file system, left")
                                      .arg(QString::fromStdString(name)));
                continue;
            }
            if (depth >= kMostDepth) {
                const std::string up = ".deep-" + std::to_string(m_nextDeep++);
                if (::renameat(dir, name.c_str(), top, up.c_str()) == 0)
                    m_movedUp = true;
                else
                    m_problems.append(errnoText(QString::fromStdString(name)));
                continue;
            }
            Fd sub(openDirectoryAt(dir, name));
            if (!sub.ok()) {
                m_problems.append(errnoText(QString::fromStdString(name)));
                continue;
            }
            emptyDirectory(sub.get(), top, depth + 1);
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY)
                m_problems.append(errnoText(QString::fromStdString(name)));
        }
    }

    dev_t m_device = 0;
    bool m_movedUp = false;
    unsigned long m_nextDeep = 0;
    QStringList m_problems;
};

// Removes parent/name, a directory, without following any link in it.
QStringList removeTree(int parent, const std::string& name)
{
    Fd top(openDirectoryAt(parent, name));
    if (!top.ok())
        return {errnoText(QString::fromStdString(name))};
    // Root's and closed first: what cannot be deleted stays out of the
    // next customer's reach.
    QStringList problems;
    if (::fchown(top.get(), 0, 0) != 0 || ::fchmod(top.get(), 0700) != 0)
        problems.append(errnoText(QString::fromStdString(name)));
    TreeRemoval removal;
    removal.emptyTop(top.get());
    problems += removal.problems();
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
        problems.append(errnoText(QString::fromStdString(name)));
    return problems;
}

} // namespace

HomeTreeResult resetHomeTree(const HomeTreeReset& reset)
{
    HomeTreeResult result;
    const QFileInfo home(reset.home);
    const QString parentPath = home.absolutePath();
    const QByteArray name = QFile::encodeName(home.fileName());
    if (!home.isAbsolute() || name.isEmpty() || name == "." || name == ".." ||
        parentPath == QStringLiteral("/")) {
        result.problem = QStringLiteral("%1 is no home to put back").arg(reset.home);
        return result;
    }
    const QString templatePath = QFileInfo(reset.templateDir).absoluteFilePath();
    if (templatePath == home.absoluteFilePath() ||
        templatePath.startsWith(home.absoluteFilePath() + QLatin1Char('/'))) {
        result.problem = QStringLiteral("the template %1 is inside the home").arg(templatePath);
        return result;
    }
    Fd parent(
        ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.ok()) {
        result.problem = errnoText(parentPath);
        return result;
    }
    Fd source(::open(QFile::encodeName(templatePath).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.ok()) {
        result.problem = errnoText(templatePath);
        return result;
    }
    struct stat existing
    {
    };
    const bool homeExists =
        ::fstatat(parent.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (homeExists && !S_ISDIR(existing.st_mode)) {
        result.problem = QStringLiteral("%1 is not a directory: left as it is").arg(reset.home);
        return result;
    }

    // One scratch name per account: a copy or an old home left by a
    // service that died half-way goes first.
    const std::string scratch = ".lurn-reset-" + name.toStdString();
    struct stat left
    {
    };
    if (::fstatat(parent.get(), scratch.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
        const QStringList problems =
            S_ISDIR(left.st_mode) ? removeTree(parent.get(), scratch)
                                  : (::unlinkat(parent.get(), scratch.c_str(), 0) == 0
                                         ? QStringList()
                                         : QStringList{errnoText(QStringLiteral("scratch"))});
        if (!problems.isEmpty()) {
            result.problem = QStringLiteral("the leftover %1/%2 cannot go: %3")
                                 .arg(parentPath, QString::fromStdString(scratch),
                                      problems.join(QStringLiteral("; ")));
            return result;
        }
    }
    // Root's and closed until the swap: nobody reaches the copy half-made.
    if (::mkdirat(parent.get(), scratch.c_str(), 0700) != 0) {
        result.problem = errnoText(parentPath + QLatin1Char('/') + QString::fromStdString(scratch));
        return result;
    }
    {
        Fd fresh(openDirectoryAt(parent.get(), scratch));
        TemplateCopy copy(reset.uid, reset.gid);
        const bool copied =
            fresh.ok() && copy.copyDirectory(source.get(), fresh.get(), templatePath);
        if (!copied || ::fchown(fresh.get(), reset.uid, reset.gid) != 0 ||
            ::fchmod(fresh.get(), 0700) != 0) {
            result.problem = copy.problem().isEmpty() ? errnoText(QStringLiteral("the new home"))
                                                      : copy.problem();
            removeTree(parent.get(), scratch);
            return result;
        }
    }
    if (reset.stillIdle && !reset.stillIdle()) {
        result.problem = QStringLiteral("the account has processes again: its home stays as it is");
        removeTree(parent.get(), scratch);
        return result;
    }
    // One step: the account has either the whole old home or the whole new.
    const int swapped =
        homeExists ? ::renameat2(parent.get(), scratch.c_str(), parent.get(), name.constData(),
                                 RENAME_EXCHANGE)
                   : ::renameat(parent.get(), scratch.c_str(), parent.get(), name.constData());
    if (swapped != 0) {
        result.problem = errnoText(QStringLiteral("putting the new home in place"));
        removeTree(parent.get(), scratch);
        return result;
    }
    result.replaced = true;
    if (homeExists) {
        const QStringList problems = removeTree(parent.get(), scratch);
        if (!problems.isEmpty())
            result.problem = QStringLiteral("the old home left %1/%2 behind: %3")
                                 .arg(parentPath, QString::fromStdString(scratch),
                                      problems.join(QStringLiteral("; ")));
    }
    return result;
}
