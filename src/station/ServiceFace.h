#pragma once

#include "station/StationService.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class TfmFer;

// The station window as the face of the station's service: it shows the
// service's countdown (the task-bar time, the cost, the buttons, the lock)
// and hands the operator's acts to the service with the operator's
// password, which only the service checks. The window keeps no countdown,
// no settings and no records of its own meanwhile.
class ServiceFace final : public QObject
{
    Q_OBJECT
public:
    // Asks the operator for the password an act carries; nothing when the
    // operator gives up.
    using PasswordPrompt = std::function<std::optional<QString>()>;

    ServiceFace(TfmFer& window, StationService& service, QObject* parent = nullptr);
    void setPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    // The window's buttons, once their fields are checked.
    void start();
    void continueRunning();
    void stop();
    // The lock's password, for the service to judge.
    void unlock(const QString& password);

    const ServiceState& state() const { return m_state; }

private:
    void onState(const ServiceState& state);
    void onSettings(const QStringList& names, int rate1, int rate2);
    void onReachable(bool reachable);
    void onTick();
    void showTime();
    std::optional<QString> askPassword();
    ServiceNumbers numbersFromFields() const;
    // The list, the rates or the password as the window holds them, sent
    // before an act when they differ from the service's.
    // The password the act that follows is to carry.
    QString sendSettingsIfChanged(const QString& password);

    TfmFer& m_window;
    StationService& m_service;
    PasswordPrompt m_prompt;
    QLabel* m_notice;
    QTimer* m_tick;
    ServiceState m_state;
    QElapsedTimer m_stateAge; // since m_state was read
    bool m_reachable = true;
    // What the service last said it keeps.
    QStringList m_names;
    int m_rate1 = -1;
    int m_rate2 = -1;
};
