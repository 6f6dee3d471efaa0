/*
 * Makes the main window a face of the station's service. start, continueRunning and stop ask for
 * the operator's password and send the act to the service, while the service's answers and signals
 * set the window's buttons, fields, cost, lock and title. m_state holds the last state read and
 * m_stateAge how long ago it was read, so showTime can count the time between reads itself; m_tick
 * rereads the state every second while a session runs. m_names and the two rates hold the last
 * settings read, so sendSettingsIfChanged sends only what the operator changed. The lock window's
 * password is judged by the service too.
 */
#include "station/ServiceFace.h"

#include "platform/AppShell.h"
#include "platform/Platform.h"
#include "rules/Countdown.h"
#include "rules/DayFraction.h"
#include "station/EventGuard.h"
#include "station/Ufer.h"
#include "station/uDemanaClau.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Gives nothing when the operator cancels; an empty text that is accepted comes back as an empty
// password, not as nothing.
std::optional<QString> promptInDialog(QWidget* parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(ServiceFace::tr("Clave del operador"));
    dialog.setLabelText(ServiceFace::tr("Clave del operador:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMode(QInputDialog::TextInput);
    if (platform::services().app->runModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Text that is not a whole number reads as 0; for example, "1h" and "" both give 0.
int fieldNumber(const QLineEdit* field)
{
    return field->text().toInt();
}

} // namespace

// The notice is placed after the window grows 20 pixels taller, so it sits in the new strip: a
// 300-high window becomes 320, and the notice's top is at 302. The replies to the three requests
// at the end come later, through onState and onSettings.
ServiceFace::ServiceFace(TfmFer& window, StationService& service, QObject* parent)
    : QObject(parent), m_window(window), m_service(service),
      m_prompt([&window] { return promptInDialog(&window); }), m_notice(new QLabel(&window)),
      m_tick(new QTimer(this))
{
    // A line below the window's own controls says who keeps the time.
    window.setFixedSize(window.width(), window.height() + 20);
    m_notice->setObjectName(QStringLiteral("serviceNotice"));
    m_notice->setGeometry(8, window.height() - 18, window.width() - 16, 16);
    m_notice->setText(tr("La cuenta atrás la lleva el servicio del puesto"));
    // The session records are the service's now.
    window.reportButton->hide();

    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &ServiceFace::onTick);
    connect(&service, &StationService::stateRead, this, &ServiceFace::onState);
    connect(&service, &StationService::settingsRead, this, &ServiceFace::onSettings);
    connect(&service, &StationService::stateChanged, this, [this] { m_service.readState(); });
    connect(&service, &StationService::reachableChanged, this, &ServiceFace::onReachable);
    connect(&service, &StationService::warnNow, this, [this] {
        guarded([this] {
            m_window.ShowWarningNotice();
            platform::services().app->minimise();
        });
    });
    connect(&service, &StationService::closeNow, this,
            [this](const QStringList& names) { m_window.closeListed(names); });
    connect(&service, &StationService::counterMessage, this,
            [this](const QString& text) { guarded([&] { m_window.showCounterMessage(text); }); });
    connect(&service, &StationService::refused, this,
            [](const QString& message) { guarded([&] { ShowFieldError(message); }); });
    // Only an opening answer acts; a refused password leaves the lock as it is.
    connect(&service, &StationService::unlockAnswered, this, [](bool opened) {
        if (opened)
            fmDemanaClau->release();
    });
    fmDemanaClau->judgeBy([this](const QString& password) { unlock(password); });

    service.attachFace();
    service.readState();
    service.readSettings();
}

std::optional<QString> ServiceFace::askPassword()
{
    return m_prompt();
}

// secondRate is true when the second rate's button is checked; otherwise the first rate is meant.
ServiceNumbers ServiceFace::numbersFromFields() const
{
    ServiceNumbers n;
    n.hours = uint(fieldNumber(m_window.edHoras));
    n.minutes = uint(fieldNumber(m_window.edMinutos));
    n.seconds = uint(fieldNumber(m_window.edSegundos));
    n.warnMinutes = uint(fieldNumber(m_window.edMinutosAntes));
    n.secondRate = m_window.rbTarifa2->isChecked();
    return n;
}

// Compares the fields with the last settings read and sends ChangeSettings only on a difference.
// It returns the password the following act must carry. For example, with old password "a" and "b"
// typed as new, ChangeSettings goes with "a" and the start after it goes with "b".
QString ServiceFace::sendSettingsIfChanged(const QString& password)
{
    QStringList names;
    for (int i = 0; i < m_window.ListBox1->count(); ++i)
        names << m_window.ListBox1->item(i)->text();
    const int rate1 = fieldNumber(m_window.edTarifa1);
    const int rate2 = fieldNumber(m_window.edTarifa2);
    // In this window the password fields hold a new password, if any: the
    // service never tells the one it keeps.
    const QString newPassword = m_window.edClave->text();
    if (names == m_names && rate1 == m_rate1 && rate2 == m_rate2 && newPassword.isEmpty())
        return password;
    m_service.changeSettings(password, names, rate1, rate2, newPassword);
    // Read again so that m_names and the rates match what the service now holds, and the next
    // comparison is against them.
    m_service.readSettings();
    m_window.edClave->clear();
    m_window.edRepetirClave->clear();
    // The service takes the calls in order: the act that follows is judged
    // against the new password.
    return newPassword.isEmpty() ? password : newPassword;
}

void ServiceFace::start()
{
    const std::optional<QString> password = askPassword();
    if (!password)
        return;
    m_service.start(sendSettingsIfChanged(*password), numbersFromFields());
}

void ServiceFace::continueRunning()
{
    const std::optional<QString> password = askPassword();
    if (!password)
        return;
    m_service.continueWith(sendSettingsIfChanged(*password), numbersFromFields());
}

void ServiceFace::stop()
{
    const std::optional<QString> password = askPassword();
    if (!password)
        return;
    m_service.stop(*password);
}

void ServiceFace::unlock(const QString& password)
{
    m_service.unlock(password);
}

// Only a new session id, planned time or warning minutes counts as new numbers; elapsed time and
// cost change at every read and do not rewrite the fields.
void ServiceFace::onState(const ServiceState& state)
{
    const bool numbersChanged = state.sessionId != m_state.sessionId ||
                                state.plannedSeconds != m_state.plannedSeconds ||
                                state.warnMinutes != m_state.warnMinutes;
    m_state = state;
    m_stateAge.start();

    if (state.running)
        m_window.setRunningButtons();
    else
        m_window.setIdleButtons();
    // The running countdown's numbers, unless the operator is typing new ones
    // for a "Continuar": shown when they change, not at every read.
    if (numbersChanged && state.plannedSeconds > 0) {
        // For example, 3725 planned seconds show as 1 hour, 2 minutes and 5 seconds.
        m_window.edHoras->setText(QString::number(state.plannedSeconds / 3600));
        m_window.edMinutos->setText(QString::number(state.plannedSeconds / 60 % 60));
        m_window.edSegundos->setText(QString::number(state.plannedSeconds % 60));
        m_window.edMinutosAntes->setText(QString::number(state.warnMinutes));
        // The rate in force, where the two rates tell which one it is.
        if (m_rate1 != m_rate2 && (state.ratePerHour == m_rate1 || state.ratePerHour == m_rate2))
            (state.ratePerHour == m_rate2 ? m_window.rbTarifa2 : m_window.rbTarifa1)
                ->setChecked(true);
    }
    m_window.lblGasto->setText(TfmFer::costShown(std::to_string(state.cost)));
    m_window.lblGasto->adjustSize();

    if (state.locked && !m_window.isLocked()) {
        // At the event loop's next turn: the lock runs a loop of its own.
        QTimer::singleShot(0, &m_window, [this] {
            // Checked again when the timer fires, because a state read in between may have
            // unlocked the seat.
            if (m_state.locked && !m_window.isLocked())
                m_window.lockAgain();
        });
    } else if (!state.locked && m_window.isLocked()) {
        fmDemanaClau->release();
    }

    // The tick runs only while the service's countdown runs; a stopped state halts it.
    if (state.running && !m_tick->isActive())
        m_tick->start();
    else if (!state.running)
        m_tick->stop();
    showTime();
}

// A negative rate shows as an empty field.
void ServiceFace::onSettings(const QStringList& names, int rate1, int rate2)
{
    m_names = names;
    m_rate1 = rate1;
    m_rate2 = rate2;
    m_window.ListBox1->clear();
    m_window.ListBox1->addItems(names);
    m_window.edTarifa1->setText(rate1 >= 0 ? QString::number(rate1) : QString());
    m_window.edTarifa2->setText(rate2 >= 0 ? QString::number(rate2) : QString());
}

// When the service comes back, the face attaches again and rereads everything, since the new run
// has no face attached to it yet.
void ServiceFace::onReachable(bool reachable)
{
    m_reachable = reachable;
    if (!reachable) {
        // The lock stays as it is: a customer gains nothing by ending the
        // service, which systemd starts again.
        std::fprintf(stderr, "lurn: the station's service is gone; the lock stays as it is\n");
        m_notice->setText(tr("El servicio del puesto no responde"));
        return;
    }
    std::fprintf(stderr, "lurn: the station's service is back\n");
    m_notice->setText(tr("La cuenta atrás la lleva el servicio del puesto"));
    m_service.attachFace();
    m_service.readState();
    m_service.readSettings();
}

void ServiceFace::onTick()
{
    // Shown before the read, from the old state plus its age, so the title moves even while the
    // answer is slow.
    showTime();
    // The cost grows with every tick of the service's, which does not send a
    // signal for each.
    if (m_reachable)
        m_service.readState();
}

// Works from the last state plus the time since it was read. For example, with 600 planned
// seconds, 590000 ms elapsed at the read, and the read 4 s old, 6000 ms remain.
void ServiceFace::showTime()
{
    if (!m_window.cbVerTiempo->isChecked())
        return;
    if (m_state.openEnded) {
        // An open session: the time used, growing while it runs.
        qint64 usedMs = m_state.elapsedMs;
        if (m_state.running && m_stateAge.isValid())
            usedMs += m_stateAge.elapsed();
        platform::services().app->setTitle(
            QString::fromStdString(remainingText(double(usedMs) / kMillisecondsPerDay)));
        return;
    }
    // With no open session and no planned time, the title is left alone.
    if (m_state.plannedSeconds == 0)
        return;
    const qint64 plannedMs = qint64(m_state.plannedSeconds) * 1000;
    qint64 elapsedMs = m_state.elapsedMs;
    if (m_state.running)
        elapsedMs += m_stateAge.isValid() ? m_stateAge.elapsed() : 0;
    else if (elapsedMs < plannedMs)
        return; // stopped by the operator: the title stays as it was
    // Clamped at zero, so time counted past the end by the local clock never shows as negative.
    const qint64 remainingMs = std::max<qint64>(0, plannedMs - elapsedMs);
    platform::services().app->setTitle(
        QString::fromStdString(remainingText(double(remainingMs) / kMillisecondsPerDay)));
}
