// The running countdown kept beyond the program: its state is written
// whenever it changes, and the next start takes it up again.
#include "countdown/Countdown.h"
#include "countdown/CountdownKeeper.h"
#include "countdown/CountdownTimer.h"
#include "platform/AppShell.h"
#include "platform/Clock.h"
#include "platform/CountdownFile.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "rules/SavedCountdown.h"
#include "station/EventGuard.h"
#include "station/Ufer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

QString qtext(const std::string& s)
{
    return QString::fromStdString(s);
}

// Whole seconds as hours:minutes:seconds with no zero padding, for the log only: 3725000 ms gives
// 3725 s, so 3725/3600 = 1, 3725/60%60 = 2 and 3725%60 = 5, written "1:2:5".
std::string durationText(std::int64_t ms)
{
    const std::int64_t s = ms / 1000;
    return std::to_string(s / 3600) + ":" + std::to_string(s / 60 % 60) + ":" +
           std::to_string(s % 60);
}

} // namespace

// Called from the constructor only when there is no service, so m_countdownFile and m_keeper exist
// only in a window that keeps its own countdown.
void TfmFer::keepCountdown()
{
    m_countdownFile = std::make_unique<platform::CountdownFile>(platform::countdownFilePath());
    connect(m_countdownFile.get(), &platform::CountdownFile::failed, this,
            [](const QString& message) {
                std::fprintf(stderr, "lurn: cannot keep the running countdown: %s\n",
                             qPrintable(message));
            });
    // The keeper is given a snapshot of the window's fields, list and show-time box. It is taken
    // from the controls as they stand whenever the state is written, so the kept state is never a
    // cached copy.
    m_keeper = new CountdownKeeper(*m_countdown, *m_countdownFile, [this] {
        KeptWindowTexts texts;
        texts.hoursText = edHoras->text().toStdString();
        texts.minutesText = edMinutos->text().toStdString();
        texts.secondsText = edSegundos->text().toStdString();
        texts.warnText = edMinutosAntes->text().toStdString();
        texts.rate1Text = edTarifa1->text().toStdString();
        texts.rate2Text = edTarifa2->text().toStdString();
        texts.password = edClave->text().toStdString();
        for (int i = 0; i < ListBox1->count(); ++i)
            texts.names.push_back(ListBox1->item(i)->text().toStdString());
        texts.showTime = cbVerTiempo->isChecked();
        return texts;
    });
    // Countdown events reach the keeper directly. The connections below cover what the window
    // keeps that raises no countdown event.
    connect(m_countdown, &Countdown::changed, m_keeper, &CountdownKeeper::onCountdownEvent);
    // What is kept but has no event of its own.
    const auto changed = [this] { m_keeper->changed(); };
    connect(cbVerTiempo, &QCheckBox::toggled, m_keeper, changed);
    connect(edClave, &QLineEdit::textChanged, m_keeper, changed);
    // The list is watched through its model, so an added row, a removed row or a whole reset each
    // mark the state as changed.
    const QAbstractItemModel* names = ListBox1->model();
    connect(names, &QAbstractItemModel::rowsInserted, m_keeper, changed);
    connect(names, &QAbstractItemModel::rowsRemoved, m_keeper, changed);
    connect(names, &QAbstractItemModel::modelReset, m_keeper, changed);
}

bool TfmFer::waitUntilCountdownKept(int timeoutMs)
{
    // A face has no countdown file, so there is nothing to wait for and the wait counts as done.
    if (!m_countdownFile)
        return true;
    return m_countdownFile->waitUntilWritten(timeoutMs);
}

KeptOrders& TfmFer::keptOrders() const
{
    // m_keeper is set only by keepCountdown, so this is meant for a window without the service.
    return *m_keeper;
}

bool TfmFer::resumeCountdown()
{
    QString readError;
    // No text with no error means nothing was kept: there is nothing to take up and nothing to
    // report.
    const std::optional<std::string> text = m_countdownFile->read(readError);
    if (!text) {
        if (!readError.isEmpty())
            dropSavedCountdown("it cannot be read (" + readError.toStdString() + ")",
                               tr("no se puede leer su archivo"));
        return false;
    }
    std::string why;
    const std::optional<SavedCountdown> saved = parseSavedCountdown(*text, why);
    if (!saved) {
        // An empty file and a damaged one are told apart only in what the operator reads; both are
        // set aside.
        dropSavedCountdown(why, text->empty() ? tr("su archivo está vacío")
                                              : tr("su archivo está incompleto o "
                                                   "dañado"));
        return false;
    }
    platform::Clock& clock = *platform::services().clock;
    // The reading carries the boot id, the clock's day count turned into rounded milliseconds, and
    // UTC milliseconds, so planResume can compare it with what was saved.
    const ClockReading now{clock.bootId(), std::llround(clock.now() * kMillisecondsPerDay),
                           clock.utcMs()};
    const ResumePlan plan = planResume(*saved, now);
    QString offTimeNotice;
    // Resume and the two clock verdicts go on to take the countdown up, the latter with a notice
    // for later. Stale is removed without a word to the operator, and FromTheFuture is set aside
    // with a notice.
    switch (plan.verdict) {
    case ResumeVerdict::Resume:
        break;
    case ResumeVerdict::ResumeOffTimeUnknown:
        std::fprintf(stderr, "lurn: %s\n", plan.why.c_str());
        offTimeNotice =
            tr("La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va "
               "por detrás de la última vez que se guardó (¿pila agotada o corte de luz?): el "
               "tiempo que el equipo estuvo apagado no se ha podido medir y no se ha contado. "
               "Compruebe la hora del equipo.");
        break;
    case ResumeVerdict::EndedClockAhead:
        std::fprintf(stderr, "lurn: %s\n", plan.why.c_str());
        offTimeNotice =
            tr("La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va "
               "más de un día por delante de la última vez que se guardó (¿hora mal puesta o un "
               "corte de luz muy largo?): la cuenta atrás se ha dado por terminada y se cobra su "
               "duración completa. Compruebe la hora del equipo.");
        break;
    case ResumeVerdict::Stale:
        dropSavedCountdown(plan.why, QString());
        return false;
    case ResumeVerdict::FromTheFuture:
        dropSavedCountdown(plan.why, tr("su archivo lleva una hora posterior a la "
                                        "actual (¿se ha cambiado la hora del "
                                        "equipo?)"));
        return false;
    }

    // The window as it was.
    const SavedCountdown& s = *saved;
    // The fields are restored before the countdown is taken up, so any write the keeper makes from
    // then on snapshots the window as it was.
    ListBox1->clear();
    for (const std::string& name : s.names)
        ListBox1->addItem(qtext(name));
    edHoras->setText(qtext(s.hoursText));
    edMinutos->setText(qtext(s.minutesText));
    edSegundos->setText(qtext(s.secondsText));
    edMinutosAntes->setText(qtext(s.warnText));
    edTarifa1->setText(qtext(s.rate1Text));
    edTarifa2->setText(qtext(s.rate2Text));
    edClave->setText(qtext(s.password));
    // The repeat field is filled to match, so checkPasswords accepts the restored password at the
    // next start or continue.
    edRepetirClave->setText(edClave->text());
    (s.secondRate ? rbTarifa2 : rbTarifa1)->setChecked(true);
    cbVerTiempo->setChecked(s.showTime);
    lblGasto->setText(costShown(s.costText));
    lblGasto->adjustSize();
    if (!s.title.empty())
        platform::services().app->setTitle(qtext(s.title));

    // The countdown, counting from its own start.
    const Countdown::TakenUp taken = takenUpFrom(s, plan.elapsedMs);
    m_keeper->tookUp(s.orders);
    std::fprintf(stderr, "lurn: taking up countdown %s after %s%s%s\n", s.id.c_str(),
                 durationText(plan.elapsedMs).c_str(), s.running ? "" : " (ended)",
                 s.locked ? ", locked" : "");
    m_countdown->takeUp(taken);
    if (!s.running) {
        setIdleButtons();
        // Kept again, on this boot's clock.
        m_keeper->changed();
    }
    // At the event loop's first turn: the lock first, then a tick at once
    // (inside the lock's loop), so that an end that passed meanwhile happens
    // now and the title shows the time left.
    if (s.locked)
        QTimer::singleShot(0, this, [this] { lockAgain(); });
    if (s.running)
        QTimer::singleShot(0, this, [this] {
            // As with a queued tick, a tick that finds the timer stopped does nothing.
            if (Timer1->isActive())
                guarded([this] { Timer1Timer(); });
        });
    if (!offTimeNotice.isEmpty())
        QTimer::singleShot(0, this, [offTimeNotice] {
            platform::services().messages->showNotice(QStringLiteral("Lurn"), offTimeNotice);
        });
    // The caller learns from this whether the lock will stand in the window's place, so that it
    // does not show the window itself.
    return s.locked;
}

void TfmFer::lockAgain()
{
    guarded([this] {
        // lock() runs the password dialog modally and returns only once it is opened; only then is
        // the window brought up.
        lock();
        // The window was not shown at start: the lock stood in its place.
        if (!isVisible()) {
            show();
            raise();
            activateWindow();
        }
    });
}

void TfmFer::dropSavedCountdown(const std::string& why, const QString& toldOperator)
{
    const QString path = m_countdownFile->path();
    std::fprintf(stderr, "lurn: the countdown kept in %s is not taken up: %s\n", qPrintable(path),
                 why.c_str());
    // With nothing to tell the operator the file is simply removed. Otherwise it is moved aside,
    // so a damaged or odd file can still be looked at.
    if (toldOperator.isEmpty()) {
        m_countdownFile->remove();
        return;
    }
    const QString aside = m_countdownFile->setAside();
    if (!aside.isEmpty())
        std::fprintf(stderr, "lurn: it was moved to %s\n", qPrintable(aside));
    const QString notice =
        tr("La cuenta atrás que estaba en marcha no se ha podido recuperar: %1.")
            .arg(toldOperator) +
        (aside.isEmpty() ? QString() : tr(" El archivo se ha guardado aparte en «%1».").arg(aside));
    // Deferred to the event loop's turn, because this runs at start before the loop and before the
    // window is shown.
    QTimer::singleShot(0, this, [notice] {
        platform::services().messages->showNotice(QStringLiteral("Lurn"), notice);
    });
}
