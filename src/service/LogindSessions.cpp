/*
 * Implements LoginSessions by calling methods on logind's Manager object over D-Bus. Each method
 * goes through call(), which sends an asynchronous message and passes the raw reply to a lambda
 * that decodes it. failed() logs error replies, which callers then report as nothing or false.
 * logind's SessionNew signal is re-emitted as sessionNew without its arguments. remaining() reads
 * cgroup v2 first and asks logind's ListUsers only when some account's slice state cannot be read.
 */
#include "service/LogindSessions.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>

#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// True only for an error reply, which it logs. A successful reply with no arguments passes, so
// callers check the arguments themselves.
bool failed(const QDBusMessage& reply, const char* what)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    std::fprintf(stderr, "lurnd: logind refused %s: %s\n", what, qPrintable(reply.errorMessage()));
    return true;
}

} // namespace

std::optional<bool> slicePopulated(const QString& root, uint uid)
{
    // cgroup.controllers exists only at the root of a cgroup v2 hierarchy. Without it the answer
    // is nothing, and remaining() falls back to logind.
    if (!QFile::exists(root + QStringLiteral("/cgroup.controllers")))
        return std::nullopt;
    QFile events(QStringLiteral("%1/user.slice/user-%2.slice/cgroup.events").arg(root).arg(uid));
    // A slice whose events file cannot be opened, such as one that no longer exists, counts as
    // holding no process.
    if (!events.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : events.readAll().split('\n')) {
        // "populated 1" trims to a line ending in '1' and gives true; "populated 0" gives false. A
        // file with no populated line also gives false.
        if (line.startsWith("populated "))
            return line.trimmed().endsWith('1');
    }
    return false;
}

LogindSessions::LogindSessions(QDBusConnection bus, QString cgroupRoot, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_cgroupRoot(std::move(cgroupRoot))
{
    // QDBusConnection::connect takes the slot only by its name.
    if (!m_bus.connect(kService, kPath, kManager, QStringLiteral("SessionNew"), this,
                       SLOT(onSessionNew(QString, QDBusObjectPath))))
        std::fprintf(stderr, "lurnd: cannot follow logind's new logins: %s\n",
                     qPrintable(m_bus.lastError().message()));
}

void LogindSessions::onSessionNew(const QString& id, const QDBusObjectPath& path)
{
    Q_UNUSED(id);
    Q_UNUSED(path);
    // The session's id and path are dropped. Listeners call listSessions to learn whose login it
    // was.
    emit sessionNew();
}

void LogindSessions::call(const QString& method, const QList<QVariant>& arguments,
                          std::function<void(const QDBusMessage&)> done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
    message.setArguments(arguments);
    // With this as the connection context, done is not called once this object is gone, and the
    // parent frees any watcher still pending.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                // deleteLater rather than delete, because the watcher is still emitting finished.
                finished->deleteLater();
                done(finished->reply());
            });
}

void LogindSessions::listSessions(std::function<void(std::optional<QList<LoginSession>>)> done)
{
    call(QStringLiteral("ListSessions"), {}, [done = std::move(done)](const QDBusMessage& reply) {
        if (failed(reply, "ListSessions") || reply.arguments().isEmpty()) {
            done(std::nullopt);
            return;
        }
        // a(susso): id, uid, user, seat, object.
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        QList<LoginSession> sessions;
        list.beginArray();
        while (!list.atEnd()) {
            LoginSession session;
            QDBusObjectPath object;
            list.beginStructure();
            // The object path must be read to step past the fifth field; it is then discarded.
            list >> session.id >> session.uid >> session.user >> session.seat >> object;
            list.endStructure();
            sessions.append(session);
        }
        list.endArray();
        done(sessions);
    });
}

void LogindSessions::terminateUser(uint uid, std::function<void(bool)> done)
{
    call(QStringLiteral("TerminateUser"), {QVariant::fromValue(uid)},
         [done = std::move(done)](const QDBusMessage& reply) {
             done(!failed(reply, "TerminateUser"));
         });
}

void LogindSessions::killUser(uint uid, int signal, std::function<void(bool)> done)
{
    call(QStringLiteral("KillUser"),
         {QVariant::fromValue(uid), QVariant::fromValue(qint32(signal))},
         [done = std::move(done)](const QDBusMessage& reply) { done(!failed(reply, "KillUser")); });
}

void LogindSessions::remaining(const QList<uint>& uids, std::function<void(QList<uint>)> done)
{
    QList<uint> left;
    bool known = true;
    for (uint uid : uids) {
        const std::optional<bool> populated = slicePopulated(m_cgroupRoot, uid);
        // known stays true only if every uid's slice could be read. One unreadable slice sends the
        // whole list to logind.
        known = known && populated.has_value();
        if (populated.value_or(false))
            left.append(uid);
    }
    if (known) {
        done(left);
        return;
    }
    // No cgroup v2 to read: an account logind still lists still has processes.
    call(QStringLiteral("ListUsers"), {},
         [uids, done = std::move(done)](const QDBusMessage& reply) {
             QList<uint> listed;
             if (failed(reply, "ListUsers") || reply.arguments().isEmpty()) {
                 // When logind cannot answer, every uid asked about is reported as still having
                 // processes, so callers wait rather than assume they have ended.
                 done(uids);
                 return;
             }
             // a(uso): uid, name, object.
             const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
             list.beginArray();
             while (!list.atEnd()) {
                 uint uid = 0;
                 QString name;
                 QDBusObjectPath object;
                 list.beginStructure();
                 list >> uid >> name >> object;
                 list.endStructure();
                 // Accounts that were not asked about are skipped. For example, asking about
                 // {1001, 1002} while logind lists {0, 1001} gives {1001}.
                 if (uids.contains(uid))
                     listed.append(uid);
             }
             list.endArray();
             done(listed);
         });
}
