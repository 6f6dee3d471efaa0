#pragma once

#include "service/LoginSessions.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;
class QDBusObjectPath;

// Whether the account's cgroup (user.slice/user-UID.slice under root) still
// holds a process: "populated 1" in its cgroup.events. Nothing when there is
// no cgroup v2 hierarchy to read; a missing slice is an account without
// processes. A file read, safe on any thread.
std::optional<bool> slicePopulated(const QString& root, uint uid);

// LoginSessions through systemd-logind (org.freedesktop.login1) on the system
// bus. Whether an account still has a process is read from its cgroup
// (user.slice/user-UID.slice), which holds every process logind or the
// account's own systemd --user started for it and which the account cannot
// leave; logind's own list of users answers where there is no such cgroup.
class LogindSessions final : public QObject, public LoginSessions
{
    Q_OBJECT
public:
    // cgroupRoot: where the cgroup v2 hierarchy is mounted (/sys/fs/cgroup).
    explicit LogindSessions(QDBusConnection bus,
                            QString cgroupRoot = QStringLiteral("/sys/fs/cgroup"),
                            QObject* parent = nullptr);

    void listSessions(std::function<void(std::optional<QList<LoginSession>>)> done) override;
    void terminateUser(uint uid, std::function<void(bool)> done) override;
    void killUser(uint uid, int signal, std::function<void(bool)> done) override;
    void remaining(const QList<uint>& uids, std::function<void(QList<uint>)> done) override;

signals:
    // logind made a login (its SessionNew signal), whoever's it is.
    void sessionNew();

private slots:
    void onSessionNew(const QString& id, const QDBusObjectPath& path);

private:
    // Calls a method of logind's manager; done gets its reply, or an error
    // message.
    void call(const QString& method, const QList<QVariant>& arguments,
              std::function<void(const QDBusMessage&)> done);

    QDBusConnection m_bus;
    const QString m_cgroupRoot;
};
