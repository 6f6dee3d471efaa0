/*
 * Serves the station's D-Bus interface over the service's countdown. GetState merges the
 * countdown's state with the face's presence and the login gate's fields, and the signals relay
 * the countdown's and the face's changes. Start, Continue, Stop and ChangeSettings go through
 * admitted, which holds back guesses after wrong passwords, rereads lurnd.conf and checks the
 * password before any number is looked at. On a refusal an error reply is sent and the method
 * returns without acting. CheckLogin and RedeemTicket hand over to the login gate when there is
 * one, and the latter answers later through a delayed reply.
 */
#include "service/StationBus.h"

#include "platform/SettingsStore.h"
#include "rules/KeyScramble.h"
#include "service/FacePresence.h"
#include "service/LoginGate.h"
#include "service/OperatorConfig.h"
#include "service/StationCountdown.h"
#include "settings/SettingsIO.h"

#include <QDBusMessage>
#include <QFile>

#include <cstdio>

namespace {

// What the station window's fields accept: a countdown of at most 23:59:59,
// a warning at most 59 minutes ahead, rates from 1 to 100000 an hour.
constexpr uint kMaxHours = 23;
constexpr uint kMaxMinutes = 59;
constexpr uint kMaxSeconds = 59;
constexpr uint kMaxWarnMinutes = 59;
constexpr int kMinRate = 1;
constexpr int kMaxRate = 100000;

} // namespace

StationBus::StationBus(StationCountdown& countdown, FacePresence& faces, QString configPath,
                       LoginGate* gate, QObject* parent)
    : QObject(parent), m_countdown(countdown), m_faces(faces), m_configPath(std::move(configPath)),
      m_gate(gate)
{
    // m_clock runs from construction, and every guess time given to m_guesses is its elapsed
    // milliseconds.
    m_clock.start();
    connect(&countdown, &StationCountdown::stateChanged, this, &StationBus::StateChanged);
    connect(&countdown, &StationCountdown::warnNow, this, &StationBus::WarnNow);
    connect(&countdown, &StationCountdown::closeNow, this, &StationBus::CloseNow);
    // A face coming or going changes face_present in GetState, so it is announced as StateChanged
    // too.
    connect(&faces, &FacePresence::presenceChanged, this, &StationBus::StateChanged);
}

QVariantMap StationBus::GetState() const
{
    QVariantMap state = m_countdown.state();
    state.insert(QStringLiteral("face_present"), m_faces.isPresent());
    if (m_gate) {
        // Without a gate both fields are still filled, false and 0, so a reader of the state
        // always finds them.
        m_gate->addState(state);
    } else {
        state.insert(QStringLiteral("waiting_login"), false);
        state.insert(QStringLiteral("login_deadline"), qint64(0));
    }
    return state;
}

bool StationBus::guessesHeldBack()
{
    // While guesses are held back the password is not even compared: a right
    // one found during the wait would tell the guesser it is right. Answered
    // at once, so that nothing waits on the bus meanwhile.
    const std::optional<std::int64_t> left = m_guesses.waitLeftMs(m_clock.elapsed());
    if (!left)
        return false;
    sendErrorReply(QString::fromLatin1(kRefused),
                   QStringLiteral("Demasiadas claves incorrectas seguidas: espere %1 s y vuelva "
                                  "a intentarlo.")
                       .arg((*left + 999) / 1000));
    return true;
}

std::optional<OperatorConfig> StationBus::admitted(const QString& password)
{
    if (guessesHeldBack())
        return std::nullopt;
    OperatorConfig config = loadOperatorConfig(m_configPath);
    // With no stored password every call is refused without counting a wrong guess, because no
    // guess could be right.
    if (config.password.isEmpty()) {
        sendErrorReply(QString::fromLatin1(kRefused),
                       QStringLiteral("No hay ninguna clave del operador configurada en %1.")
                           .arg(m_configPath));
        return std::nullopt;
    }
    if (!isOperatorPassword(config, password)) {
        // Each wrong password counts toward the hold-back; a right one at 876 resets the run.
        m_guesses.wrong(m_clock.elapsed());
        std::fprintf(stderr, "lurnd: a wrong password was given by %s (%d in a row)\n",
                     qPrintable(message().service()), m_guesses.wrongInARow());
        sendErrorReply(QString::fromLatin1(kRefused), QStringLiteral("La clave no es correcta."));
        return std::nullopt;
    }
    m_guesses.right();
    return config;
}

bool StationBus::numbersAccepted(uint hours, uint minutes, uint seconds, uint warnMinutes)
{
    // Each part has its own ceiling, so the longest is 23:59:59; the sum test refuses 0:00:00. The
    // parts are bounded first, so the sum cannot overflow.
    if (hours > kMaxHours || minutes > kMaxMinutes || seconds > kMaxSeconds ||
        warnMinutes > kMaxWarnMinutes || hours + minutes + seconds == 0) {
        sendErrorReply(QString::fromLatin1(kInvalidArgs),
                       QStringLiteral("La duración debe estar entre 0:00:01 y 23:59:59 y el "
                                      "aviso entre 0 y %1 minutos.")
                           .arg(kMaxWarnMinutes));
        return false;
    }
    return true;
}

void StationBus::Start(const QString& password, uint hours, uint minutes, uint seconds,
                       bool secondRate, uint warnMinutes)
{
    // The password is checked before the numbers, so a call with bad numbers and a wrong password
    // still counts as a guess.
    const std::optional<OperatorConfig> config = admitted(password);
    if (!config)
        return;
    if (!numbersAccepted(hours, minutes, seconds, warnMinutes))
        return;
    // Start never replaces a running countdown; adding to one is Continue's work.
    if (m_countdown.isRunning()) {
        sendErrorReply(QString::fromLatin1(kBusy),
                       QStringLiteral("Ya hay una cuenta atrás en marcha; deténgala antes de "
                                      "iniciar otra."));
        return;
    }
    // numbersFor sends its own error reply when it gives nothing back, so nothing more is sent
    // here.
    if (const auto numbers = numbersFor(*config, hours, minutes, seconds, secondRate, warnMinutes))
        m_countdown.start(*numbers, config->names);
}

void StationBus::Continue(const QString& password, uint hours, uint minutes, uint seconds,
                          bool secondRate, uint warnMinutes)
{
    const std::optional<OperatorConfig> config = admitted(password);
    if (!config || !numbersAccepted(hours, minutes, seconds, warnMinutes))
        return;
    // Continue is the mirror of Start: it needs a running countdown to add to.
    if (!m_countdown.isRunning()) {
        sendErrorReply(QString::fromLatin1(kFailed),
                       QStringLiteral("No hay ninguna cuenta atrás en marcha que continuar."));
        return;
    }
    if (const auto numbers = numbersFor(*config, hours, minutes, seconds, secondRate, warnMinutes))
        m_countdown.continueWith(*numbers, config->names);
}

std::optional<StationCountdown::Numbers> StationBus::numbersFor(const OperatorConfig& config,
                                                                uint hours, uint minutes,
                                                                uint seconds, bool secondRate,
                                                                uint warnMinutes)
{
    // Both rates must read as numbers whichever one the caller picks, since both are handed to the
    // countdown with secondRate.
    if (!config.rate1 || !config.rate2) {
        sendErrorReply(
            QString::fromLatin1(kFailed),
            QStringLiteral("Las tarifas guardadas en %1 no son válidas.").arg(m_configPath));
        return std::nullopt;
    }
    StationCountdown::Numbers numbers;
    numbers.hours = std::int32_t(hours);
    numbers.minutes = std::int32_t(minutes);
    numbers.seconds = std::int32_t(seconds);
    numbers.warnMinutes = std::int32_t(warnMinutes);
    numbers.rate1 = *config.rate1;
    numbers.rate2 = *config.rate2;
    numbers.secondRate = secondRate;
    return numbers;
}

void StationBus::Stop(const QString& password)
{
    if (admitted(password))
        m_countdown.stop();
}

// Unlike admitted, refusals here send no error reply, only false. With no stored password,
// isOperatorPassword refuses, so every try counts as a wrong guess.
bool StationBus::Unlock(const QString& password)
{
    if (guessesHeldBack())
        return false;
    if (!isOperatorPassword(loadOperatorConfig(m_configPath), password)) {
        m_guesses.wrong(m_clock.elapsed());
        return false;
    }
    m_guesses.right();
    m_countdown.unlock();
    return true;
}

QStringList StationBus::GetSettings(int& rate1, int& rate2)
{
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    // A stored rate that is no number is given as -1, which cannot be taken for a real rate
    // because valid rates start at 1.
    rate1 = config.rate1.value_or(-1);
    rate2 = config.rate2.value_or(-1);
    return config.names;
}

void StationBus::ChangeSettings(const QString& password, const QStringList& names, int rate1,
                                int rate2, const QString& newPassword)
{
    const std::optional<OperatorConfig> config = admitted(password);
    if (!config)
        return;
    if (rate1 < kMinRate || rate1 > kMaxRate || rate2 < kMinRate || rate2 > kMaxRate) {
        sendErrorReply(
            QString::fromLatin1(kInvalidArgs),
            QStringLiteral("Las tarifas deben estar entre %1 y %2.").arg(kMinRate).arg(kMaxRate));
        return;
    }
    // The list is capped before saving, so the file never holds more names than it is meant to
    // keep.
    if (names.size() > kMaxStoredNames) {
        sendErrorReply(
            QString::fromLatin1(kInvalidArgs),
            QStringLiteral("La lista admite como mucho %1 nombres.").arg(kMaxStoredNames));
        return;
    }
    // A password the file cannot give back would lock the operator out.
    if (!newPassword.isEmpty() && !KeyRoundTrips(newPassword.toStdString())) {
        sendErrorReply(QString::fromLatin1(kInvalidArgs), QStringLiteral("Clave no admitida"));
        return;
    }
    StoredSettings settings;
    settings.names = names;
    settings.rate1 = QString::number(rate1);
    settings.rate2 = QString::number(rate2);
    // An empty new password keeps the current one, so this call cannot clear the password.
    settings.password = newPassword.isEmpty() ? config->password : newPassword;
    try {
        // One replacement of the file (see SettingsStore), created private.
        platform::SettingsStore store(platform::SettingsStore::FilePath{m_configPath});
        saveSettings(store, settings);
        // Errors from the save or the close land in the catch, and nothing after it runs: the
        // permissions stay as they were and no change is logged.
        store.close();
    } catch (const platform::SettingsError& e) {
        sendErrorReply(QString::fromLatin1(kFailed),
                       QStringLiteral("No se han podido guardar los ajustes en %1: %2")
                           .arg(m_configPath, QString::fromUtf8(e.what())));
        return;
    }
    // An existing file keeps its permissions through the save: made private
    // here whatever they were.
    QFile::setPermissions(m_configPath, QFile::ReadOwner | QFile::WriteOwner);
    // The log says only whether the password changed, never what it is.
    std::fprintf(stderr, "lurnd: the operator's settings were changed%s\n",
                 newPassword.isEmpty() ? "" : ", the password too");
}

void StationBus::AttachFace()
{
    // The face is bound to the caller's unique bus name, so presence follows whichever process
    // attached.
    m_faces.attach(message().service());
}

bool StationBus::CheckLogin(const QString& user, QString& words)
{
    if (!m_gate) {
        // Without a gate no login is let through, and the caller gets the gate's free-seat words.
        words = LoginGate::freeSeatWords();
        return false;
    }
    const LoginGate::Answer answer = m_gate->checkLogin(user);
    words = answer.words;
    return answer.allowed;
}

bool StationBus::RedeemTicket(const QString& user, const QString& typed, QString& words)
{
    // The words are cleared so that the immediate return carries nothing stale.
    words.clear();
    if (!m_gate)
        return false;
    // Answered when the server has spent the code or refused it; the bus
    // goes on meanwhile.
    setDelayedReply(true);
    // The connection and the call are captured by value, so the reply can be built after this
    // method has returned. Because the reply is delayed, the false returned below is never sent.
    m_gate->redeemTicket(user, typed,
                         [connection = connection(), call = message()](LoginGate::Answer answer) {
                             connection.send(call.createReply({answer.allowed, answer.words}));
                         });
    return false;
}
