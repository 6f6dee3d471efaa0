/*
 * Builds the program's windows for GUI tests: each fixture points XDG_CONFIG_HOME at its own
 * directory, installs the platform backend, and hands the fake clock and beep to
 * platform::services() before the windows are made. The free helpers answer modal dialogs with a
 * 10 ms polling timer, which still fires while the test is blocked inside a modal loop.
 */
#include "LurnFixture.h"

#include "platform/AppShell.h"
#include "station/ProgramWindows.h"
#include "station/Ufer.h"
#include "station/uAviso.h"
#include "station/uDemanaClau.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>

// m_tempDir is declared before m_configHome, so it already exists when its path is read here.
LurnFixture::LurnFixture(const QString& configHome, StationService* service)
    : m_configHome(configHome.isEmpty() ? m_tempDir.path() : configHome)
{
    qputenv("XDG_CONFIG_HOME", m_configHome.toUtf8());
    // Keeps the application running after windows close between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    m_backend = platform::installBackend();
    platform::services().clock = &clock;
    platform::services().beep = &beep;

    createWindows(service);
}

LurnFixture::~LurnFixture()
{
    // The windows go before the backend they were created with.
    destroyWindows();
    m_backend.reset();
}

void LurnFixture::destroyWindows()
{
    if (fmFer)
        ::destroyWindows();
}

void onNextModal(std::function<void(QWidget*)> action)
{
    // The timer has no parent; it deletes itself once a visible modal turns up.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before action runs, so a modal loop opened by action cannot trigger a second
        // call.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

void answerNextMessageBox(SeenBox* seen)
{
    onNextModal([seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // A fresh poll keeps looking while some other modal is up.
            answerNextMessageBox(seen); // not the box yet: keep watching
            return;
        }
        if (seen) {
            seen->caption = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
        }
        // Clicks whichever button comes first in buttons().
        box->buttons().constFirst()->click();
    });
}

bool waitForNoModal(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (QApplication::activeModalWidget() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checked again after the loop, so a modal that closes right at the deadline still counts as
    // closed.
    return !QApplication::activeModalWidget();
}
