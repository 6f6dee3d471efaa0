/*
 * Runs the countdown: starting, continuing, ticking, stopping and taking up a kept countdown, each
 * reported once its own state shows it through changed with a CountdownEvent. The start is held as
 * a day fraction on the elapsed-time clock from the platform services, and the wall-clock start
 * beside it. Each tick asks the rules code for the elapsed time against CountdownState and prices
 * it. start and startOpen share begin, which gives every countdown a fresh id and clears m_priced.
 */
#include "countdown/Countdown.h"

#include "countdown/CountdownTimer.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "rules/SavedCountdown.h"

#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

platform::Clock& theClock()
{
    return *platform::services().clock;
}

// Turns milliseconds into the day fraction CountdownStart is kept in, by dividing by
// kMillisecondsPerDay.
DayFraction fromMs(std::int64_t ms)
{
    return double(ms) / kMillisecondsPerDay;
}

} // namespace

Countdown::Countdown(QObject* parent) : QObject(parent), m_timer(new CountdownTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
}

Countdown::~Countdown() = default;

bool Countdown::isRunning() const
{
    return m_timer->isActive();
}

std::int32_t Countdown::plannedSeconds() const
{
    // For example, 1 h 30 min 15 s gives 3600 + 1800 + 15 = 5415.
    return m_state.LimitHours * 3600 + m_state.LimitMinutes * 60 + m_state.LimitSeconds;
}

std::int64_t Countdown::elapsedMs() const
{
    // The elapsed day fraction goes back to milliseconds, rounded to the nearest one.
    return std::llround(countdownElapsed(m_state, theClock().now()) * kMillisecondsPerDay);
}

std::optional<std::int64_t> Countdown::cost() const
{
    // Until a tick prices this countdown, m_costText still holds the previous countdown's cost, so
    // no number is given.
    if (!m_priced)
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = m_costText.data() + m_costText.size();
    // The whole text must be digits: "12.5" stops at the dot and gives no cost.
    if (std::from_chars(m_costText.data(), end, value).ptr != end)
        return std::nullopt;
    return value;
}

void Countdown::setNumber(std::int32_t CountdownState::*member, std::int32_t value)
{
    // An unchanged value tells no one; a stopped countdown keeps the new number silently for its
    // next start.
    if (m_state.*member == value)
        return;
    m_state.*member = value;
    if (isRunning())
        emit changed(CountdownEvent::NumbersChanged);
}

void Countdown::replaceNumbers(std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                               std::int32_t warnMinutes)
{
    // Compared before the assignment; numbersReplaced is emitted even when nothing changed, so the
    // window's fields always show the command's values.
    const bool same = m_state.LimitHours == hours && m_state.LimitMinutes == minutes &&
                      m_state.LimitSeconds == seconds && m_state.WarnMinutes == warnMinutes;
    m_state.LimitHours = hours;
    m_state.LimitMinutes = minutes;
    m_state.LimitSeconds = seconds;
    m_state.WarnMinutes = warnMinutes;
    emit numbersReplaced();
    if (!same && isRunning())
        emit changed(CountdownEvent::NumbersChanged);
}

void Countdown::setSecondRate(bool second)
{
    if (m_secondRate == second)
        return;
    m_secondRate = second;
    // Unlike a number, a rate choice is told whether or not the countdown runs.
    emit changed(CountdownEvent::RateChosen);
}

void Countdown::start(bool armWarning)
{
    m_openEnded = false;
    begin(armWarning);
}

void Countdown::startOpen()
{
    m_openEnded = true;
    begin(false);
}

void Countdown::begin(bool armWarning)
{
    // All state is set before the timer starts and Started goes out, so whoever snapshots on
    // Started sees the new id and start.
    m_state.WarningPending = armWarning;
    m_state.CountdownStart = theClock().now();
    m_startUtcMs = theClock().utcMs();
    m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_priced = false;
    m_timer->start();
    emit changed(CountdownEvent::Started);
}

void Countdown::continueRunning()
{
    emit changed(CountdownEvent::Continued);
}

void Countdown::continueAfterEnd(std::int32_t ranSeconds)
{
    // Only an ended (stopped) countdown can go on this way.
    if (isRunning())
        return;
    // The start moves back by ranSeconds: with 3600, the start is an hour before now, so the
    // elapsed time resumes at one hour.
    m_state.CountdownStart = theClock().now() - fromMs(std::int64_t(ranSeconds) * 1000);
    // The notice comes again before the new end.
    m_state.WarningPending = m_state.WarnMinutes != 0;
    m_timer->start();
    emit changed(CountdownEvent::Continued);
}

void Countdown::stop()
{
    m_timer->stop();
    emit changed(CountdownEvent::Stopped);
}

CountdownTick Countdown::tick()
{
    CountdownTick tick;
    const DayFraction elapsed = countdownElapsed(m_state, theClock().now());
    if (m_openEnded) {
        // Clamped at zero so a start later than now never prices or shows negative time.
        m_costText = ::costText(std::max(elapsed, 0.0), rate());
        m_priced = true;
        tick.costText = m_costText;
        emit changed(CountdownEvent::Priced);
        tick.remainingText = remainingText(std::max(elapsed, 0.0));
        return tick;
    }
    const DayFraction limit = countdownLimit(m_state);
    // Capped at the limit: with a one-hour limit and 1 h 0 min 2 s elapsed, one hour is priced.
    m_costText = ::costText(std::min(elapsed, limit), rate());
    m_priced = true;
    tick.costText = m_costText;
    emit changed(CountdownEvent::Priced);

    if (countdownEnded(elapsed, limit)) {
        // Stopped before Ended goes out, so those told see isRunning false.
        m_timer->stop();
        tick.ended = true;
        emit changed(CountdownEvent::Ended);
    }
    // Checked after the end, so one tick can report both ended and warningDue.
    if (warningDue(m_state, elapsed, limit)) {
        m_state.WarningPending = false;
        tick.warningDue = true;
        emit changed(CountdownEvent::WarningShown);
    }
    tick.remainingText = remainingText(limit - elapsed);
    return tick;
}

void Countdown::setLocked(bool locked)
{
    m_locked = locked;
    emit changed(locked ? CountdownEvent::LockShown : CountdownEvent::LockOpened);
}

void Countdown::requestLock()
{
    if (!m_locked)
        emit lockWanted();
}

void Countdown::requestUnlock()
{
    if (m_locked)
        emit unlockWanted();
}

void Countdown::takeUp(const TakenUp& taken)
{
    m_state = taken.numbers;
    // The kept start belongs to an earlier run's clock; the start is rebuilt from now minus the
    // time already run.
    m_state.CountdownStart = theClock().now() - fromMs(taken.elapsedMs);
    m_id = taken.id;
    m_secondRate = taken.secondRate;
    m_locked = taken.locked;
    m_openEnded = taken.openEnded;
    m_startUtcMs = taken.startUtcMs;
    m_costText = taken.costText;
    m_priced = false;
    // A kept countdown that was only locked gets its state back but no timer and no event.
    if (!taken.running)
        return;
    // The ticks go on falling just after each whole second of the
    // countdown, as they did before.
    m_timer->startAfter(int(
        firstTickDelayMs(taken.elapsedMs, m_timer->interval(), CountdownTimer::kLateMs)));
    emit changed(CountdownEvent::Resumed);
}
