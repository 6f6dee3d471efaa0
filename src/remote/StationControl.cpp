#include "remote/StationControl.h"

#include "countdown/Countdown.h"
#include "remote/StationLink.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

StationControl::StationControl(Countdown& countdown, StationLink& link, QString station,
                               WindowHooks hooks, KeptOrders* orders, QObject* parent)
    : QObject(parent), m_countdown(countdown), m_link(link), m_station(std::move(station)),
      m_hooks(std::move(hooks)), m_orders(orders)
{
    if (m_countdown.isRunning())
        m_state = StationStatus::State::Running;
    else if (m_countdown.isLocked() && !m_countdown.id().isEmpty())
        m_state = StationStatus::State::Ended;
    connect(&m_countdown, &Countdown::changed, this, &StationControl::onCountdownEvent);
    connect(&m_link, &StationLink::commandArrived, this, &StationControl::carryOut);
    publish();
}

void StationControl::onCountdownEvent(CountdownEvent event)
{
    using State = StationStatus::State;
    switch (event) {
    case CountdownEvent::Started:
    case CountdownEvent::Resumed:
        m_state = m_waitingForLogin ? State::Waiting : State::Running;
        break;
    case CountdownEvent::WarningShown:
        if (m_countdown.isRunning())
            m_state = State::Warning;
        break;
    case CountdownEvent::Ended:
        m_state = State::Ended;
        break;
    case CountdownEvent::Stopped:
        m_state = State::Stopped;
        break;
    case CountdownEvent::LockOpened:
        // The operator is at the station (or, under the station service, the
        // customer's session was ended): an ended countdown is over.
        if (m_state == State::Ended)
            m_state = State::Idle;
        break;
    case CountdownEvent::Priced:
        // A tick changes the row only when the cost it shows changed.
        if (m_countdown.cost() == m_publishedCost)
            return;
        break;
    case CountdownEvent::Continued:
        // More time after the end: the same countdown runs again (still
        // waiting for the customer, if it was).
        if (m_countdown.isRunning())
            m_state = m_waitingForLogin ? State::Waiting : State::Running;
        break;
    case CountdownEvent::NumbersChanged:
    case CountdownEvent::LockShown:
    case CountdownEvent::RateChosen:
        break;
    }
    publish();
}

StationStatus StationControl::status() const
{
    StationStatus s;
    s.state = m_state;
    s.facePresent = m_facePresent;
    if (m_hooks.rateFields) {
        const auto sound = [](std::optional<int> rate) {
            return rate && *rate >= 1 && *rate <= 100000 ? rate : std::nullopt;
        };
        const auto [first, second] = m_hooks.rateFields();
        s.rate1 = sound(first);
        s.rate2 = sound(second);
    }
    s.sessionId = m_countdown.id();
    if (m_countdown.id().isEmpty())
        return s;
    s.startedAt = QDateTime::fromMSecsSinceEpoch(m_countdown.startUtcMs()).toUTC();
    s.ratePerHour = m_countdown.rate();
    s.cost = m_countdown.cost();
    s.openEnded = m_countdown.isOpenEnded();
    if (s.openEnded)
        return s;
    s.plannedSeconds = m_countdown.plannedSeconds();
    if (m_state == StationStatus::State::Waiting)
        s.remainingSeconds = m_countdown.plannedSeconds(); // nothing counts yet
    else if (m_countdown.isRunning())
        s.remainingSeconds = std::max<qint64>(
            0, (qint64(m_countdown.plannedSeconds()) * 1000 - m_countdown.elapsedMs()) / 1000);
    return s;
}

void StationControl::setFacePresent(bool present)
{
    if (m_facePresent == present)
        return;
    m_facePresent = present;
    publish();
}

void StationControl::setWaitingForLogin(bool waiting)
{
    if (m_waitingForLogin == waiting)
        return;
    m_waitingForLogin = waiting;
    using State = StationStatus::State;
    if (waiting && m_state == State::Running)
        m_state = State::Waiting;
    else if (!waiting && m_state == State::Waiting)
        m_state = m_countdown.isRunning() ? State::Running : State::Stopped;
    else
        return;
    publish();
}

void StationControl::noteSeatFree()
{
    using State = StationStatus::State;
    if (m_state != State::Ended && m_state != State::Stopped)
        return;
    m_state = State::Idle;
    publish();
}

void StationControl::noteLapsed()
{
    m_waitingForLogin = false;
    m_state = StationStatus::State::Lapsed;
    publish();
}

void StationControl::publish()
{
    if (m_unkept > 0) {
        m_publishWaiting = true;
        return;
    }
    m_publishWaiting = false;
    const StationStatus s = status();
    m_publishedCost = s.cost;
    m_link.publish(s);
}

void StationControl::carryOut(const RemoteCommand& command)
{
    if (m_orders) {
        if (const std::optional<KeptOrders::Outcome> kept = m_orders->keptOutcome(command.id)) {
            // Carried out before this program was killed, its answer lost
            // on the way: answered again, never carried out again.
            std::fprintf(stderr,
                         "lurn: order %s was carried out before: answered from the kept"
                         " countdown\n",
                         qPrintable(command.id));
            m_link.answer(command.id, kept->done, kept->answer);
            return;
        }
    }
    StationFacts facts;
    facts.station = m_station;
    facts.now = QDateTime::currentDateTimeUtc();
    facts.hasPassword = m_countdown.hasPassword();
    facts.running = m_countdown.isRunning();
    facts.plannedSeconds = m_countdown.plannedSeconds();
    facts.elapsedSeconds = (std::max<std::int64_t>(0, m_countdown.elapsedMs()) + 999) / 1000;
    // Ended by its time and neither freed nor started since: it ran all of
    // its planned time, whatever the clock has done since.
    facts.timeUp =
        !facts.running && m_state == StationStatus::State::Ended && !m_countdown.id().isEmpty();
    if (facts.timeUp)
        facts.elapsedSeconds = facts.plannedSeconds;
    if (m_hooks.rateFields)
        std::tie(facts.firstRate, facts.secondRate) = m_hooks.rateFields();
    facts.openEnded = m_countdown.isOpenEnded();
    if ((command.kind == QLatin1String("start") || command.kind == QLatin1String("start_open")) &&
        facts.running) {
        m_link.answer(command.id, false,
                      QStringLiteral("Ya hay una cuenta atrás en marcha: añada tiempo o párela"),
                      QStringLiteral("running_already"));
        return;
    }
    const CommandVerdict verdict = checkCommand(command, facts);
    if (!verdict.accepted) {
        m_link.answer(command.id, false, verdict.why, verdict.code);
        return;
    }
    if (verdict.kind == CommandKind::Message) {
        // Shown at the event loop's next turn: the notice is modal, and the
        // answer does not wait for the customer to close it. It changes no
        // countdown: the link's ledger alone keeps it from being shown twice.
        if (m_hooks.showMessage)
            QTimer::singleShot(0, this,
                               [this, text = *command.message] { m_hooks.showMessage(text); });
        m_link.answer(command.id, true, QString());
        return;
    }
    if (verdict.kind == CommandKind::Free) {
        // The station back to "Libre": the lock opened as the password
        // would. Opening an open lock again changes nothing, so the link's
        // ledger alone keeps it from being carried out twice.
        m_countdown.requestUnlock();
        m_state = StationStatus::State::Idle;
        publish();
        if (m_hooks.freed)
            m_hooks.freed();
        m_link.answer(command.id, true, QString());
        return;
    }
    if (!m_orders) {
        changeCountdown(command, verdict, facts);
        m_link.answer(command.id, true, QString());
        return;
    }
    // Named before the change, so that every state kept with the change
    // names the order too; answered, and the row written, once that state is
    // on disk.
    const std::int64_t expires = command.expiresAt.isValid() ? command.expiresAt.toMSecsSinceEpoch()
                                                             : QDateTime::currentMSecsSinceEpoch();
    m_orders->noteOrder(command.id, KeptOrders::Outcome{true, QString()}, expires);
    ++m_unkept;
    changeCountdown(command, verdict, facts);
    m_orders->keepNow([control = QPointer<StationControl>(this), id = command.id] {
        if (!control)
            return;
        --control->m_unkept;
        if (control->m_unkept == 0 && control->m_publishWaiting)
            control->publish();
        control->m_link.answer(id, true, QString());
    });
}

void StationControl::changeCountdown(const RemoteCommand& command, const CommandVerdict& verdict,
                                     const StationFacts& facts)
{
    switch (verdict.kind) {
    case CommandKind::Start: {
        // As "&Iniciar": the numbers into the fields, the chosen rate, the
        // start, and the lock with the password kept on the station.
        const bool second = command.secondRate.value_or(false);
        m_countdown.setNumber(second ? &CountdownState::Rate2 : &CountdownState::Rate1,
                              verdict.ratePerHour);
        if (const std::optional<int> other = second ? facts.firstRate : facts.secondRate;
            other && *other >= 1 && *other <= 100000)
            m_countdown.setNumber(second ? &CountdownState::Rate1 : &CountdownState::Rate2, *other);
        m_countdown.replaceNumbers(verdict.hours, verdict.minutes, verdict.seconds,
                                   verdict.warnMinutes);
        m_countdown.setSecondRate(second);
        m_countdown.start(verdict.warnMinutes != 0);
        m_countdown.requestLock();
        break;
    }
    case CommandKind::StartOpen: {
        // As a start, with no length: the fields show nothing planned, and
        // the session counts up until a stop.
        const bool second = command.secondRate.value_or(false);
        m_countdown.setNumber(second ? &CountdownState::Rate2 : &CountdownState::Rate1,
                              verdict.ratePerHour);
        if (const std::optional<int> other = second ? facts.firstRate : facts.secondRate;
            other && *other >= 1 && *other <= 100000)
            m_countdown.setNumber(second ? &CountdownState::Rate1 : &CountdownState::Rate2, *other);
        m_countdown.replaceNumbers(0, 0, 0, 0);
        m_countdown.setSecondRate(second);
        m_countdown.startOpen();
        m_countdown.requestLock();
        break;
    }
    case CommandKind::AddTime: {
        const qint64 planned = verdict.newPlannedSeconds;
        const std::int32_t ran = m_countdown.plannedSeconds();
        m_countdown.replaceNumbers(int(planned / 3600), int(planned / 60 % 60), int(planned % 60),
                                   m_countdown.state().WarnMinutes);
        if (verdict.continuesEnded) {
            // A customer who stays: the same session goes on from its end,
            // with the lock as during any running countdown.
            m_countdown.continueAfterEnd(ran);
            m_countdown.requestLock();
        }
        break;
    }
    case CommandKind::Stop:
        m_countdown.stop();
        break;
    case CommandKind::Message:
    case CommandKind::Free:
        break;
    }
}
