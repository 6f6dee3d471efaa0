#include "records/SessionRecorder.h"

#include "countdown/Countdown.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "records/RecordKeeper.h"

#include <QTimer>

#include <algorithm>

SessionRecorder::SessionRecorder(Countdown& countdown, RecordKeeper& keeper, QString station,
                                 QObject* parent)
    : QObject(parent), m_countdown(countdown), m_keeper(keeper), m_station(std::move(station))
{
    connect(&m_countdown, &Countdown::changed, this, &SessionRecorder::onEvent);
    // A countdown taken up before this recorder was made goes on in its record.
    if (m_countdown.isRunning() && !m_countdown.id().isEmpty())
        adoptRunning();
    // A countdown resumed at start runs by now; its record goes on.
    QTimer::singleShot(0, this, [this] {
        QString keep;
        if (m_countdown.isRunning()) {
            keep = m_countdown.id();
            if (!m_current)
                adoptRunning();
        }
        m_keeper.closeInterrupted(keep);
    });
}

std::int64_t SessionRecorder::atElapsed(bool upToLength) const
{
    std::int64_t elapsed = std::max<std::int64_t>(0, m_countdown.elapsedMs());
    if (upToLength)
        elapsed =
            std::min<std::int64_t>(elapsed, std::int64_t(m_countdown.plannedSeconds()) * 1000);
    return m_current->startedAtMs + elapsed;
}

std::int32_t SessionRecorder::faceAbsentSeconds(std::int64_t elapsedMs) const
{
    std::int64_t ms = m_faceAbsentMs;
    if (m_faceAbsentSince)
        ms += std::max<std::int64_t>(0, elapsedMs - *m_faceAbsentSince);
    return std::int32_t(std::min<std::int64_t>(ms / 1000, 86400));
}

void SessionRecorder::restartFaceCount()
{
    m_faceAbsentMs = 0;
    m_faceAbsentSince.reset();
    if (m_faceWatched && !m_facePresent)
        m_faceAbsentSince = std::max<std::int64_t>(0, m_countdown.elapsedMs());
}

void SessionRecorder::write()
{
    m_current->lastSeenAtMs = atElapsed(false);
    if (m_faceWatched)
        m_current->faceAbsentSeconds =
            faceAbsentSeconds(m_current->lastSeenAtMs - m_current->startedAtMs);
    m_keeper.record(*m_current);
}

void SessionRecorder::setFacePresent(bool present)
{
    const bool changed = !m_faceWatched || present != m_facePresent;
    m_faceWatched = true;
    m_facePresent = present;
    if (!changed)
        return;
    const std::int64_t elapsed = std::max<std::int64_t>(0, m_countdown.elapsedMs());
    if (present && m_faceAbsentSince) {
        m_faceAbsentMs += std::max<std::int64_t>(0, elapsed - *m_faceAbsentSince);
        m_faceAbsentSince.reset();
    } else if (!present) {
        m_faceAbsentSince = elapsed;
    }
    if (m_current && m_countdown.isRunning())
        write();
}

void SessionRecorder::noteDesktopEnded(bool allGone)
{
    if (!m_lastEnded || m_lastEnded->desktopEndedAtMs)
        return;
    // Never before the session's end, whatever the wall clock did since.
    const std::int64_t now = platform::services().clock->utcMs();
    m_lastEnded->desktopEndedAtMs =
        std::max(now, m_lastEnded->endedAtMs.value_or(m_lastEnded->startedAtMs));
    m_lastEnded->desktopAllGone = allGone;
    m_keeper.record(*m_lastEnded);
}

void SessionRecorder::adoptRunning()
{
    SessionRecord r;
    r.id = m_countdown.id();
    r.station = m_station;
    // Only used when the file has no record of it: the one there keeps its
    // own start.
    r.startedAtMs = m_countdown.startUtcMs();
    r.plannedSeconds = m_countdown.plannedSeconds();
    r.ratePerHour = m_countdown.rate();
    r.cost = m_countdown.cost().value_or(0);
    r.openEnded = m_countdown.isOpenEnded();
    m_current = r;
    m_current->lastSeenAtMs = atElapsed(false);
    m_priced = false;
    // What an earlier run counted is the server's already (it keeps the
    // greater count); this run counts from here.
    restartFaceCount();
}

void SessionRecorder::end(EndReason reason)
{
    if (!m_current)
        return;
    m_current->endReason = reason;
    m_current->endedAtMs = atElapsed(reason == EndReason::TimeUp);
    m_current->lastSeenAtMs = *m_current->endedAtMs;
    if (m_faceWatched)
        m_current->faceAbsentSeconds =
            faceAbsentSeconds(*m_current->endedAtMs - m_current->startedAtMs);
    m_keeper.record(*m_current);
    m_lastEnded = std::move(m_current);
    m_current.reset();
}

void SessionRecorder::onEvent(CountdownEvent event)
{
    switch (event) {
    case CountdownEvent::Started: {
        SessionRecord r;
        r.id = m_countdown.id();
        r.station = m_station;
        r.startedAtMs = m_countdown.startUtcMs();
        r.plannedSeconds = m_countdown.plannedSeconds();
        r.ratePerHour = m_countdown.rate();
        r.cost = 0;
        r.openEnded = m_countdown.isOpenEnded();
        m_current = r;
        m_lastEnded.reset(); // a desktop ended from now on is not that session's
        m_priced = false;
        restartFaceCount();
        write();
        break;
    }
    case CountdownEvent::Resumed:
        // Written at its first tick, with the cost that tick prices: until
        // then the record as the last run left it is the truer one.
        adoptRunning();
        break;
    case CountdownEvent::Continued:
        // A countdown whose time was up goes on (more time for a customer
        // who stays): the same session, running again, its planned time grown.
        if (!m_current && m_lastEnded && m_lastEnded->id == m_countdown.id() &&
            m_lastEnded->endReason == EndReason::TimeUp && m_countdown.isRunning()) {
            m_current = std::move(m_lastEnded);
            m_lastEnded.reset();
            m_current->endReason = EndReason::Running;
            m_current->endedAtMs.reset();
            m_current->plannedSeconds = m_countdown.plannedSeconds();
            write();
            break;
        }
        [[fallthrough]];
    case CountdownEvent::NumbersChanged:
        if (m_current && m_current->plannedSeconds != m_countdown.plannedSeconds()) {
            m_current->plannedSeconds = m_countdown.plannedSeconds();
            write();
        }
        break;
    case CountdownEvent::Priced: {
        if (!m_current) {
            if (!m_countdown.isRunning() || m_countdown.id().isEmpty())
                break;
            adoptRunning();
        }
        const std::int32_t rate = m_countdown.rate();
        const std::int64_t cost = m_countdown.cost().value_or(m_current->cost);
        const bool changed = !m_priced || rate != m_current->ratePerHour || cost != m_current->cost;
        m_priced = true;
        m_current->ratePerHour = rate;
        m_current->cost = cost;
        if (changed || atElapsed(false) - m_current->lastSeenAtMs >= kSeenEveryMs)
            write();
        break;
    }
    case CountdownEvent::Ended:
        end(EndReason::TimeUp);
        break;
    case CountdownEvent::Stopped:
        end(EndReason::Stopped);
        break;
    case CountdownEvent::WarningShown:
    case CountdownEvent::LockShown:
    case CountdownEvent::LockOpened:
    case CountdownEvent::RateChosen:
        break;
    }
}

void SessionRecorder::programEnding()
{
    if (m_current && m_countdown.isRunning())
        end(EndReason::Closed);
}

void SessionRecorder::programInterrupted()
{
    if (m_current && m_countdown.isRunning())
        write();
}
