#pragma once

#include "station/StationService.h"

#include <QDBusConnection>

#include <functional>

class QDBusPendingCall;
class QDBusServiceWatcher;

// org.lurn.Station on the system bus (lurnd): every call asynchronous, its
// answer turned into StationService's signals.
class DBusStationService final : public StationService
{
    Q_OBJECT
public:
    explicit DBusStationService(const QDBusConnection& bus, QObject* parent = nullptr);

    void attachFace() override;
    void readState() override;
    void readSettings() override;
    void start(const QString& password, const ServiceNumbers& numbers) override;
    void continueWith(const QString& password, const ServiceNumbers& numbers) override;
    void stop(const QString& password) override;
    void changeSettings(const QString& password, const QStringList& names, int rate1, int rate2,
                        const QString& newPassword) override;
    void unlock(const QString& password) override;

private slots:
    void onStateChanged();
    void onWarnNow();
    void onCloseNow(const QStringList& names);
    void onMessage(const QString& text);

private:
    QDBusMessage call(const QString& method) const;
    // An act whose only answer worth telling is a refusal.
    void act(const QDBusMessage& message);
    void watch(const QDBusPendingCall& pending, std::function<void(const QDBusMessage&)> done);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher;
    // One GetState at a time: a stalled service is not sent a pile of them.
    bool m_stateAsked = false;
};
