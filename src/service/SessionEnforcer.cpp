#include "service/SessionEnforcer.h"

#include "service/CustomerAccounts.h"
#include "service/LoginSessions.h"
#include "service/OperatorConfig.h"
#include "service/StationCountdown.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstdio>

namespace {

// TerminateUser sends SIGTERM and lets systemd wait up to 90 s for each unit
// to stop; the grace before was the customer's time to save, so what ignores
// SIGTERM is killed soon after. Short enough that the desktop is gone within
// 3 s of the end plus the grace.
constexpr int kKillAfterMs = 1500;
// How often what is left is looked at while the session ends (only then).
constexpr int kWatchEveryMs = 100;
// After this long the end is reported as incomplete (a process in D state,
// logind gone): the log says who is left.
constexpr int kGiveUpAfterMs = 30000;

QString uidList(const QList<uint>& uids)
{
    QStringList texts;
    for (uint uid : uids)
        texts.append(QString::number(uid));
    return texts.join(QLatin1Char(' '));
}

} // namespace

SessionEnforcer::SessionEnforcer(StationCountdown& countdown, LoginSessions& logins,
                                 QString configPath, QObject* parent)
    : QObject(parent), m_countdown(countdown), m_logins(logins), m_configPath(std::move(configPath))
{
    m_grace.setSingleShot(true);
    m_grace.setTimerType(Qt::PreciseTimer);
    m_watch.setInterval(kWatchEveryMs);
    connect(&m_grace, &QTimer::timeout, this, &SessionEnforcer::endNow);
    connect(&m_watch, &QTimer::timeout, this, &SessionEnforcer::onWatch);
    connect(&m_countdown, &StationCountdown::closeNow, this,
            [this] { scheduleEnd("the countdown ended"); });
    connect(&m_countdown, &StationCountdown::stateChanged, this, &SessionEnforcer::onStateChanged);
}

void SessionEnforcer::takeUpEnded()
{
    const QVariantMap state = m_countdown.state();
    // An open session is never time up: only a stop ends it.
    const bool ended = !state.value(QStringLiteral("open_ended")).toBool() &&
                       !state.value(QStringLiteral("running")).toBool() &&
                       state.value(QStringLiteral("locked")).toBool() &&
                       state.value(QStringLiteral("planned_seconds")).toUInt() > 0 &&
                       state.value(QStringLiteral("remaining_seconds")).toUInt() == 0;
    if (ended)
        scheduleEnd("the countdown taken up had ended");
}

void SessionEnforcer::scheduleEnd(const char* why)
{
    if (m_phase != Phase::Idle)
        return;
    const int grace = loadOperatorConfig(m_configPath).graceSeconds;
    std::fprintf(stderr, "lurnd: %s; the customer's desktop session ends in %d s\n", why, grace);
    m_phase = Phase::Grace;
    m_grace.start(grace * 1000);
}

void SessionEnforcer::endSessionNow(const char* why)
{
    if (m_phase == Phase::Ending)
        return;
    m_grace.stop();
    std::fprintf(stderr, "lurnd: %s; the customer's desktop session ends now\n", why);
    endNow();
}

void SessionEnforcer::onStateChanged()
{
    // Behind the login gate a stopped countdown leaves no paid time: the
    // customer's session ends after the grace as at the time's end (a start
    // nobody came for is stopped too, and then finds nobody to end).
    const bool running = m_countdown.isRunning();
    // Not the time's end, which the countdown's closeNow tells.
    const bool stopped =
        m_wasRunning && !running &&
        m_countdown.state().value(QStringLiteral("remaining_seconds")).toUInt() > 0;
    m_wasRunning = running;
    if (stopped && m_phase == Phase::Idle && loadOperatorConfig(m_configPath).loginGate) {
        scheduleEnd("the countdown was stopped");
        return;
    }
    // The operator gave more time before the grace ran out.
    if (m_phase == Phase::Grace && m_countdown.isRunning()) {
        m_grace.stop();
        m_phase = Phase::Idle;
        std::fprintf(stderr, "lurnd: a new countdown started; the desktop session stays\n");
    }
}

void SessionEnforcer::endNow()
{
    m_phase = Phase::Ending;
    m_killed = false;
    m_since.start();
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    QPointer<SessionEnforcer> self(this);
    m_logins.listSessions([self, config](std::optional<QList<LoginSession>> sessions) {
        if (!self)
            return;
        if (!sessions) {
            std::fprintf(stderr, "lurnd: logind does not list the logins: the desktop session "
                                 "is not ended\n");
            self->finish(false);
            return;
        }
        self->m_uids = customerAccounts(*sessions, config.customers, config.operators);
        if (self->m_uids.isEmpty()) {
            std::fprintf(stderr, "lurnd: no customer's login to end\n");
            self->m_phase = Phase::Idle;
            return;
        }
        std::fprintf(stderr, "lurnd: ending the desktop session of uid %s\n",
                     qPrintable(uidList(self->m_uids)));
        for (uint uid : std::as_const(self->m_uids))
            self->m_logins.terminateUser(uid, [](bool) {});
        self->m_asking = false;
        self->m_watch.start();
    });
}

void SessionEnforcer::onWatch()
{
    if (m_asking)
        return;
    m_asking = true;
    QPointer<SessionEnforcer> self(this);
    m_logins.remaining(m_uids, [self](QList<uint> left) {
        if (!self || self->m_phase != Phase::Ending)
            return;
        self->m_asking = false;
        const qint64 ms = self->m_since.elapsed();
        if (left.isEmpty()) {
            std::fprintf(stderr, "lurnd: the customer's desktop session is over (%lld ms)\n",
                         static_cast<long long>(ms));
            self->finish(true);
            return;
        }
        if (ms >= kGiveUpAfterMs) {
            std::fprintf(stderr, "lurnd: processes of uid %s outlived SIGKILL for %lld ms\n",
                         qPrintable(uidList(left)), static_cast<long long>(ms));
            self->finish(false);
            return;
        }
        if (!self->m_killed && ms >= kKillAfterMs) {
            self->m_killed = true;
            std::fprintf(stderr, "lurnd: killing what is left of uid %s\n",
                         qPrintable(uidList(left)));
            for (uint uid : std::as_const(left))
                self->m_logins.killUser(uid, SIGKILL, [](bool) {});
        }
    });
}

void SessionEnforcer::finish(bool allGone)
{
    m_watch.stop();
    m_phase = Phase::Idle;
    m_uids.clear();
    emit desktopEnded(allGone);
}
