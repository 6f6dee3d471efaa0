#pragma once

#include "rules/PasswordGuesses.h"
#include "service/OperatorConfig.h"
#include "service/StationCountdown.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class FacePresence;
class LoginGate;

// org.lurn.Station1 on the system bus: what anyone on the seat may ask of the
// countdown. Every call that changes time or money carries the operator's
// password, checked here against the service's own root-only file; the bus
// policy (data/dbus/org.lurn.Station.conf) lets nobody but root own the name
// and nobody call anything but these methods.
//
// It is registered itself (its public slots and signals), not through a
// QDBusAbstractAdaptor: QDBusContext, which a refusal needs to answer with an
// error, is only set on the object a call is delivered to.
class StationBus final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lurn.Station1")
public:
    static constexpr const char* kRefused = "org.lurn.Station1.Error.Refused";
    static constexpr const char* kBusy = "org.lurn.Station1.Error.Busy";
    static constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    static constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";

    // gate: the login gate, or null when this service has none.
    StationBus(StationCountdown& countdown, FacePresence& faces, QString configPath,
               LoginGate* gate = nullptr, QObject* parent = nullptr);

    // For the tests: the wrong-password bound's limits (LURND_GUESS_WAIT_MS in
    // the environment sets the first wait; see main.cpp).
    void setGuessLimits(const PasswordGuesses::Limits& limits)
    {
        m_guesses = PasswordGuesses(limits);
    }

public slots:
    // running b, locked b, planned_seconds u, elapsed_ms x, remaining_seconds u,
    // rate_per_hour i, cost x, warn_minutes u, session_id s, names as,
    // face_present b, waiting_login b, login_deadline x (see LoginGate).
    QVariantMap GetState() const;
    void Start(const QString& password, uint hours, uint minutes, uint seconds, bool secondRate,
               uint warnMinutes);
    // New numbers for the running countdown, counted from its own start, and
    // the lock up again (the station window's "Continuar").
    void Continue(const QString& password, uint hours, uint minutes, uint seconds, bool secondRate,
                  uint warnMinutes);
    void Stop(const QString& password);
    // Whether the password opened the lock; a wrong one changes nothing.
    bool Unlock(const QString& password);
    // The names to close and the two rates (-1: the stored text is no rate);
    // never the password.
    QStringList GetSettings(int& rate1, int& rate2);
    // newPassword empty keeps the one there is.
    void ChangeSettings(const QString& password, const QStringList& names, int rate1, int rate2,
                        const QString& newPassword);
    // The caller is the face in the customer's session.
    void AttachFace();
    // Whether user may log in at the seat now (see LoginGate); words for the
    // login screen. Root's alone (the bus policy): the display manager's PAM
    // checker asks it.
    bool CheckLogin(const QString& user, QString& words);
    // What user typed at the login screen, tried as a ticket's code (see
    // LoginGate::redeemTicket): whether it was one and its time starts. Root's
    // alone, as CheckLogin.
    bool RedeemTicket(const QString& user, const QString& typed, QString& words);

signals:
    void StateChanged();
    void WarnNow();
    void CloseNow(const QStringList& names);
    // A message from the counter to the customer, for the face to show.
    void Message(const QString& text);

private:
    // Whether the caller gave the operator's password; refuses the call
    // otherwise.
    // The settings it was checked against, or nothing.
    std::optional<OperatorConfig> admitted(const QString& password);
    // Whether every password is refused for now after too many wrong ones;
    // refuses the call, saying how long, if so.
    bool guessesHeldBack();
    // Whether the numbers are ones the station window's fields accept;
    // refuses the call otherwise.
    bool numbersAccepted(uint hours, uint minutes, uint seconds, uint warnMinutes);
    // The countdown's numbers at the stored rates; refuses the call when a
    // stored rate is no rate.
    std::optional<StationCountdown::Numbers> numbersFor(const OperatorConfig& config, uint hours,
                                                        uint minutes, uint seconds, bool secondRate,
                                                        uint warnMinutes);

    StationCountdown& m_countdown;
    FacePresence& m_faces;
    const QString m_configPath;
    LoginGate* m_gate;
    PasswordGuesses m_guesses;
    // The guesses' clock: monotonic, so that setting the wall clock back
    // lifts no wait.
    QElapsedTimer m_clock;
};
