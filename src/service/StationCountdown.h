#pragma once

#include "countdown/Countdown.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class CountdownKeeper;
class KeptOrders;
namespace platform {
class CountdownFile;
}

// The seat's one countdown as the service hosts it: the same Countdown and
// CountdownKeeper the station window uses, its state kept in the service's
// own file so that a killed or restarted service takes it up. It checks no
// password: StationBus does, before it asks for anything here.
class StationCountdown final : public QObject
{
    Q_OBJECT
public:
    struct Numbers
    {
        std::int32_t hours = 0;
        std::int32_t minutes = 0;
        std::int32_t seconds = 0;
        std::int32_t warnMinutes = 0;
        std::int32_t rate1 = 0;
        std::int32_t rate2 = 0;
        bool secondRate = false;
    };

    explicit StationCountdown(const QString& statePath, QObject* parent = nullptr);
    ~StationCountdown() override;
    StationCountdown(const StationCountdown&) = delete;
    StationCountdown& operator=(const StationCountdown&) = delete;

    // Takes up the countdown an earlier run kept, if there is one to take up.
    void takeUpKept();

    bool isRunning() const { return m_countdown.isRunning(); }
    // Starts a countdown with these numbers and brings the lock up; names are
    // the programs to close at its end.
    void start(const Numbers& numbers, const QStringList& names);
    // New numbers for the running countdown, which still counts from its own
    // start, and the lock up again.
    void continueWith(const Numbers& numbers, const QStringList& names);
    // Stops the countdown and takes the lock down: the operator is there.
    void stop();
    void unlock();

    // The countdown started is not counted yet: it waits for the customer's
    // login (see LoginGate). Its ticks count for nothing meanwhile, so it
    // cannot end, and GetState shows it whole.
    void holdForLogin();
    bool isHeld() const { return m_held; }
    // The countdown counts from now, its numbers and its session unchanged:
    // the customer logged in.
    void countFromNow();
    // The held countdown ends unused: nobody came for it. Recorded as a stop
    // after no time at all.
    void lapse();

    // What GetState answers (see StationBus).
    QVariantMap state() const;

    // For the records and the counter's link (ServiceRecords), which follow
    // and drive the same countdown as the station window's do.
    Countdown& countdown() { return m_countdown; }
    KeptOrders& keptOrders();
    // The programs to close at the end of a countdown started other than
    // through start() (the counter's order).
    void setNames(const QStringList& names) { m_names = names; }

signals:
    void stateChanged();
    void warnNow();
    void closeNow(const QStringList& names);

private:
    void onEvent(CountdownEvent event);
    void onTick();

    Countdown m_countdown;
    std::unique_ptr<platform::CountdownFile> m_file;
    CountdownKeeper* m_keeper = nullptr;
    QStringList m_names;
    // The time run by a countdown that is over, which stops growing then.
    std::int64_t m_finalElapsedMs = 0;
    bool m_held = false;
};
