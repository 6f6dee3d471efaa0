#include "service/LoginGate.h"

#include "countdown/Countdown.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "service/CustomerAccounts.h"
#include "service/LoginSessions.h"
#include "service/OperatorConfig.h"
#include "service/StationCountdown.h"
#include "service/Tickets.h"
#include "rules/TicketCode.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kLongestCountdownSeconds = 23 * 3600 + 59 * 60 + 59;

std::int64_t elapsedNowMs()
{
    return std::llround(platform::services().clock->now() * kMillisecondsPerDay);
}

bool isOperator(const QString& user, const OperatorConfig& config)
{
    return user == QLatin1String("root") || config.operators.contains(user);
}

} // namespace

QString LoginGate::freeSeatWords()
{
    return QStringLiteral("Puesto libre: pida tiempo en la caja");
}

LoginGate::LoginGate(StationCountdown& countdown, LoginSessions& logins, QString configPath,
                     TicketRedeemer* tickets, QString waitPath, QObject* parent)
    : QObject(parent), m_countdown(countdown), m_logins(logins),
      m_configPath(std::move(configPath)), m_tickets(tickets), m_waitPath(std::move(waitPath))
{
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &LoginGate::checkDeadline);
    connect(&countdown.countdown(), &Countdown::changed, this, &LoginGate::onCountdownEvent);
    connect(&countdown, &StationCountdown::stateChanged, this, [this] {
        // Stopped by the operator or the counter while it waited.
        if (isWaiting() && !m_countdown.isRunning())
            stopWaiting();
    });
}

bool LoginGate::isWaiting() const
{
    return m_deadlineMs.has_value();
}

void LoginGate::addState(QVariantMap& state) const
{
    state.insert(QStringLiteral("waiting_login"), isWaiting());
    state.insert(QStringLiteral("login_deadline"), qint64(isWaiting() ? m_deadlineUtcMs : 0));
}

void LoginGate::onCountdownEvent(CountdownEvent event)
{
    if (event != CountdownEvent::Started)
        return;
    if (!loadOperatorConfig(m_configPath).loginGate)
        return;
    startWaiting();
    // The operator may have started more time while the customer is still
    // there (in the grace after an end): then it counts at once.
    countIfCustomerLoggedIn("a customer is logged in already");
}

void LoginGate::startWaiting()
{
    const int waitSeconds = loadOperatorConfig(m_configPath).loginWaitSeconds;
    // The deadline first: those the hold tells of read it at once.
    m_deadlineMs = elapsedNowMs() + std::int64_t(waitSeconds) * 1000;
    m_deadlineUtcMs = platform::services().clock->utcMs() + std::int64_t(waitSeconds) * 1000;
    m_watch.start();
    std::fprintf(stderr, "lurnd: the countdown waits up to %d s for the customer's login\n",
                 waitSeconds);
    keepWait();
    m_countdown.holdForLogin();
    emit waitingChanged(true);
}

void LoginGate::stopWaiting()
{
    const bool wasWaiting = isWaiting();
    m_deadlineMs.reset();
    m_deadlineUtcMs = 0;
    m_watch.stop();
    if (!m_waitPath.isEmpty())
        QFile::remove(m_waitPath);
    if (wasWaiting)
        emit waitingChanged(false);
}

// "<session id> <deadline, UTC ms>": the wall clock, since a reboot may come
// between (the elapsed-time clock starts again with each boot).
void LoginGate::keepWait()
{
    if (m_waitPath.isEmpty())
        return;
    QSaveFile file(m_waitPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral("%1 %2\n")
                       .arg(m_countdown.countdown().id())
                       .arg(m_deadlineUtcMs)
                       .toUtf8()) < 0 ||
        !file.commit())
        std::fprintf(stderr, "lurnd: the wait for the customer cannot be kept in %s: %s\n",
                     qPrintable(m_waitPath), qPrintable(file.errorString()));
}

void LoginGate::takeUpKept()
{
    if (m_waitPath.isEmpty())
        return;
    QFile file(m_waitPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList kept =
        QString::fromUtf8(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    file.close();
    bool ok = false;
    const qint64 deadlineUtcMs = kept.size() == 2 ? kept[1].trimmed().toLongLong(&ok) : 0;
    if (!ok || !m_countdown.isRunning() || kept[0] != m_countdown.countdown().id()) {
        QFile::remove(m_waitPath);
        return;
    }
    const std::int64_t leftMs = deadlineUtcMs - platform::services().clock->utcMs();
    std::fprintf(stderr, "lurnd: the countdown taken up still waits for the customer's login\n");
    m_deadlineMs = elapsedNowMs() + std::max<std::int64_t>(0, leftMs);
    m_deadlineUtcMs = deadlineUtcMs;
    m_watch.start();
    m_countdown.holdForLogin();
    // The customer may have logged in while the service was away.
    countIfCustomerLoggedIn("the customer is logged in");
    checkDeadline();
}

void LoginGate::onSessionNew()
{
    if (isWaiting())
        countIfCustomerLoggedIn("the customer logged in");
}

void LoginGate::countIfCustomerLoggedIn(const char* why)
{
    m_logins.listSessions(
        [gate = QPointer<LoginGate>(this), why](std::optional<QList<LoginSession>> sessions) {
            if (!gate || !gate->isWaiting() || !sessions)
                return;
            const OperatorConfig config = loadOperatorConfig(gate->m_configPath);
            if (customerAccounts(*sessions, config.customers, config.operators).isEmpty())
                return;
            std::fprintf(stderr, "lurnd: %s: the countdown counts from now\n", why);
            gate->stopWaiting();
            gate->m_countdown.countFromNow();
        });
}

void LoginGate::checkDeadline()
{
    if (!isWaiting() || elapsedNowMs() < *m_deadlineMs)
        return;
    std::fprintf(stderr, "lurnd: nobody logged in for the countdown: it lapses\n");
    // The stop ends the wait (see the constructor): the countdown is over
    // before anyone hears that it no longer waits.
    m_countdown.lapse();
    stopWaiting();
    emit lapsed();
}

LoginGate::Answer LoginGate::checkLogin(const QString& user) const
{
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    if (!config.loginGate || isOperator(user, config) || m_countdown.isRunning())
        return Answer{true, {}};
    std::fprintf(stderr, "lurnd: %s may not log in: the seat has no paid time\n",
                 qPrintable(user));
    return Answer{false, freeSeatWords()};
}

void LoginGate::redeemTicket(const QString& user, const QString& typed,
                             std::function<void(Answer)> done)
{
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    // Not a ticket's business: the password check decides, quietly. A seat
    // with time already lets the customer in with the account's password,
    // and spends nobody's ticket.
    const QString code = QString::fromStdString(ticketCodeFromTyped(typed.toStdString()));
    if (!config.loginGate || isOperator(user, config) || !m_tickets || code.isEmpty() ||
        m_countdown.isRunning()) {
        done(Answer{false, {}});
        return;
    }
    m_tickets->redeem(code, [gate = QPointer<LoginGate>(this), user,
                             done = std::move(done)](std::optional<int> seconds, QString why) {
        if (!gate) {
            done(Answer{false, freeSeatWords()});
            return;
        }
        if (!seconds || *seconds <= 0) {
            std::fprintf(stderr, "lurnd: a ticket for %s was refused: %s\n", qPrintable(user),
                         qPrintable(why));
            done(Answer{false, why.isEmpty() ? freeSeatWords() : why});
            return;
        }
        done(gate->startTicket(*seconds, why));
    });
}

LoginGate::Answer LoginGate::startTicket(int seconds, const QString& why)
{
    if (m_countdown.isRunning()) {
        // Another login paid first while this code was on its way: the seat
        // has time, and the ticket is spent, as the log tells the operator.
        std::fprintf(stderr, "lurnd: a ticket of %d s was spent while a countdown ran\n", seconds);
        return Answer{true, why};
    }
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    // The station window's fields hold at most 23:59:59.
    const int s = std::min(seconds, kLongestCountdownSeconds);
    StationCountdown::Numbers numbers;
    numbers.hours = s / 3600;
    numbers.minutes = s / 60 % 60;
    numbers.seconds = s % 60;
    // Paid at the counter: the rate only prices the record.
    numbers.rate1 = config.rate1.value_or(0);
    numbers.rate2 = config.rate2.value_or(0);
    std::fprintf(stderr, "lurnd: a ticket of %d s starts the countdown\n", seconds);
    m_countdown.start(numbers, config.names);
    return Answer{true, why};
}
