#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

enum class CountdownEvent;
class LoginSessions;
class StationCountdown;
class TicketRedeemer;

// The seat's paid time, at the login screen: with the gate on (lurnd.conf
// [Servicio] PuertaDeEntrada=true) a customer logs in only while the seat has
// paid time, so that a station between two customers is never a free desktop.
//
// A start (from the counter, the operator, a ticket) does not count until the
// customer logs in: it waits for them for [Servicio] Espera seconds and lapses
// if nobody comes. The time counts from logind's news of the customer's login,
// not from the answer to the login check, which a failing session could
// follow. A start while a customer is logged in already counts at once.
// Operators and root are never asked about.
class LoginGate final : public QObject
{
    Q_OBJECT
public:
    // The words the login screen shows a customer without paid time.
    static QString freeSeatWords();

    struct Answer
    {
        bool allowed = false;
        QString words; // for the customer, empty when there is nothing to say
    };

    // tickets: null when this café sells none. waitPath: where a wait is
    // kept for a restarted service to take up (empty: not kept).
    LoginGate(StationCountdown& countdown, LoginSessions& logins, QString configPath,
              TicketRedeemer* tickets, QString waitPath = {}, QObject* parent = nullptr);

    // After the countdown was taken up: a countdown that waited for the
    // customer when the service went waits again until the same deadline
    // (and lapses at once if it passed), rather than count the wait.
    void takeUpKept();

    // Whether user may log in now (after the password was checked): an
    // operator always, a customer while the seat has paid time.
    Answer checkLogin(const QString& user) const;
    // What a customer typed as the password at a free seat, tried as a
    // ticket's code (before the password check: a code is no account's
    // password). allowed: the code was good, its time starts and waits for
    // this login; then the password check is skipped. Not allowed, with
    // words: a code that was refused; without words: no code (an operator, a
    // seat with time, a password that cannot be a code), for the password
    // check to decide. Answered later, on the event loop, and always answered.
    void redeemTicket(const QString& user, const QString& typed, std::function<void(Answer)> done);

    // waiting_login b, login_deadline x (UTC ms at which the wait lapses; 0
    // when not waiting), added to what GetState answers.
    void addState(QVariantMap& state) const;
    bool isWaiting() const;

    // logind told of a new login (SessionNew): a waiting start counts from
    // now if it is the customer's.
    void onSessionNew();
    // Lapses a wait whose time is up; a timer calls it every second while a
    // start waits.
    void checkDeadline();

signals:
    // A start waited for the customer in vain and was stopped.
    void lapsed();
    // A start began or stopped waiting for the customer's login.
    void waitingChanged(bool waiting);

private:
    void onCountdownEvent(CountdownEvent event);
    void startWaiting();
    void stopWaiting();
    void keepWait();
    // Asks logind whether a customer is logged in; counts from now if so.
    void countIfCustomerLoggedIn(const char* why);
    // Starts the time a ticket bought; it waits for the login as any start.
    Answer startTicket(int seconds, const QString& why);

    StationCountdown& m_countdown;
    LoginSessions& m_logins;
    const QString m_configPath;
    TicketRedeemer* m_tickets;
    const QString m_waitPath;
    // The wait's end, on the elapsed-time clock (ms), and on the wall clock.
    std::optional<std::int64_t> m_deadlineMs;
    std::int64_t m_deadlineUtcMs = 0;
    QTimer m_watch;
};
