#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// What the station's service says of the seat's countdown (its GetState).
struct ServiceState
{
    bool running = false;
    bool locked = false;
    bool facePresent = false;
    uint plannedSeconds = 0;
    qint64 elapsedMs = 0;
    bool openEnded = false; // counts up with nothing planned (plannedSeconds 0)
    int ratePerHour = 0;
    qint64 cost = 0;
    uint warnMinutes = 0;
    QString sessionId;
    QStringList names;
};
Q_DECLARE_METATYPE(ServiceState)

// The numbers the operator gives a countdown.
struct ServiceNumbers
{
    uint hours = 0;
    uint minutes = 0;
    uint seconds = 0;
    bool secondRate = false;
    uint warnMinutes = 0;
};

// The station's service as the station window, its face, sees it: every ask
// returns at once and its answer comes later as a signal, so that a service
// that stalls never holds a tick, the lock or a closing pass. Every act that
// changes time or money carries the operator's password, which the service
// checks; a refusal comes back in the service's own words.
class StationService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The face announces itself (the service notes a face's absence).
    virtual void attachFace() = 0;
    virtual void readState() = 0;
    virtual void readSettings() = 0;
    virtual void start(const QString& password, const ServiceNumbers& numbers) = 0;
    virtual void continueWith(const QString& password, const ServiceNumbers& numbers) = 0;
    virtual void stop(const QString& password) = 0;
    // newPassword empty keeps the one there is.
    virtual void changeSettings(const QString& password, const QStringList& names, int rate1,
                                int rate2, const QString& newPassword) = 0;
    virtual void unlock(const QString& password) = 0;

signals:
    void stateRead(const ServiceState& state);
    // A rate of -1: what the service keeps is no rate.
    void settingsRead(const QStringList& names, int rate1, int rate2);
    // An act or an unlock was refused; message is the service's own.
    void refused(const QString& message);
    void unlockAnswered(bool opened);
    // The service's own signals.
    void stateChanged();
    void warnNow();
    void closeNow(const QStringList& names);
    // A message from the counter for the customer.
    void counterMessage(const QString& text);
    // The service came or went (killed, restarted by systemd).
    void reachableChanged(bool reachable);
};

// The service on the system bus, when this station has one (its name owned
// or activatable) and LURN_NO_SERVICE is not set; nothing otherwise, and Lurn
// keeps its own countdown as on a desktop of the operator's own.
std::unique_ptr<StationService> connectToStationService();
