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

    // Whether user may log in now, having typed secret as the password;
    // answered later when a ticket is being redeemed, and always answered.
    void checkLogin(const QString& user, const QString& secret, std::function<void(Answer)> done);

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

// Whether secret may be a ticket code rather than a password: short, made of
// letters, digits, spaces and dashes. A password that looks like one costs a
// redemption that fails.
bool looksLikeTicketCode(const QString& secret);
