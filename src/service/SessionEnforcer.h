#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class LoginSessions;
class StationCountdown;

// Ends the customer's desktop session when the countdown ends, without the
// session's help: a killed face, a stopped or masked user unit, a process that
// ignores SIGTERM change nothing. After the operator's grace (lurnd.conf
// [Servicio] Gracia, for the listed programs to close and a browser to save),
// logind ends every login of each customer account and its systemd --user
// (TerminateUser); whatever is still there after a short while is killed
// (KillUser, SIGKILL); then it watches until no process of theirs is left.
class SessionEnforcer final : public QObject
{
    Q_OBJECT
public:
    SessionEnforcer(StationCountdown& countdown, LoginSessions& logins, QString configPath,
                    QObject* parent = nullptr);

    // After the kept countdown was taken up: a countdown that ended while the
    // service was away (killed in the grace, a reboot) and that the operator
    // has not unlocked since ends the desktop session too. One still running
    // whose end passed meanwhile ends through the countdown itself.
    void takeUpEnded();
    // Ends the customer's desktop session now, without the grace (the
    // counter freed the station); nothing when it is being ended already.
    void endSessionNow(const char* why);

signals:
    // The service ended the customers' desktop sessions; allGone: none of
    // their processes was left (false: logind failed or some outlived the
    // wait, as the log says).
    void desktopEnded(bool allGone);

private:
    enum class Phase { Idle, Grace, Ending };

    void scheduleEnd(const char* why);
    void onStateChanged();
    void endNow();
    void onWatch();
    void finish(bool allGone);

    StationCountdown& m_countdown;
    LoginSessions& m_logins;
    const QString m_configPath;
    Phase m_phase = Phase::Idle;
    QTimer m_grace;
    QTimer m_watch;
    QElapsedTimer m_since; // since the order to end
    QList<uint> m_uids;
    bool m_killed = false;
    bool m_asking = false; // a look at what is left is on its way
    bool m_wasRunning = false;
};
