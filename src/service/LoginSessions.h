#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One login as logind lists it.
struct LoginSession
{
    QString id;
    uint uid = 0;
    QString user;
    QString seat; // empty: a login on no seat (a terminal, ssh, a user manager)
};

// The logins of the machine and the means to end them (systemd-logind on the
// system bus). Every call answers later on the event loop, never blocking it:
// a stalled logind must not stop the countdown of the next customer.
class LoginSessions
{
public:
    virtual ~LoginSessions() = default;

    // Every login; nothing when logind could not be asked.
    virtual void listSessions(std::function<void(std::optional<QList<LoginSession>>)> done) = 0;
    // Ends every login of the account and its user manager (SIGTERM first,
    // as a shutdown does); whether logind took the order.
    virtual void terminateUser(uint uid, std::function<void(bool)> done) = 0;
    // Sends signal to every process of the account, whatever it ignores.
    virtual void killUser(uint uid, int signal, std::function<void(bool)> done) = 0;
    // Those of uids that still have a process.
    virtual void remaining(const QList<uint>& uids, std::function<void(QList<uint>)> done) = 0;
};
