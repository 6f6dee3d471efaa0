// The station window as the face of the station's service, against a
// service that answers only when the test says so: what the window shows
// follows the service's word, every act goes to the service, and nothing is
// decided in the window.
#include "LurnFixture.h"
#include "countdown/CountdownTimer.h"
#include "station/ServiceFace.h"
#include "station/StationService.h"
#include "station/Ufer.h"
#include "station/uDemanaClau.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Records every ask as a line; answers nothing by itself.
class RecordingService final : public StationService
{
public:
    // Counts each attach; showsTheServiceAndKeepsNothing expects it first in the list, and again
    // after the service becomes reachable once more, for a total of two.
    void attachFace() override { asked << QStringLiteral("attach"); }
    // These only count reads and never answer. Each test emits stateRead or settingsRead itself,
    // so the window shows only what the test has made the service say.
    void readState() override { ++stateReads; }
    void readSettings() override { ++settingsReads; }
    void start(const QString& password, const ServiceNumbers& n) override
    {
        asked << QStringLiteral("start %1 %2").arg(password, numbers(n));
    }
    void continueWith(const QString& password, const ServiceNumbers& n) override
    {
        asked << QStringLiteral("continue %1 %2").arg(password, numbers(n));
    }
    void stop(const QString& password) override { asked << QStringLiteral("stop ") + password; }
    void changeSettings(const QString& password, const QStringList& names, int rate1, int rate2,
                        const QString& newPassword) override
    {
        asked << QStringLiteral("settings %1 [%2] %3 %4 '%5'")
                     .arg(password, names.join(QLatin1Char(',')))
                     .arg(rate1)
                     .arg(rate2)
                     .arg(newPassword);
    }
    void unlock(const QString& password) override { asked << QStringLiteral("unlock ") + password; }

    QStringList asked;
    int stateReads = 0;
    int settingsReads = 0;

private:
    // Uses plain integer args with no padding, so 0 h 45 min 0 s with 3 warning minutes gives
    // "0:45:0 warn 3". With the second rate it gives "0:45:0 warn 3 second", which is the form the
    // data rows in acts_data match.
    static QString numbers(const ServiceNumbers& n)
    {
        return QStringLiteral("%1:%2:%3 warn %4%5")
            .arg(n.hours)
            .arg(n.minutes)
            .arg(n.seconds)
            .arg(n.warnMinutes)
            .arg(n.secondRate ? QStringLiteral(" second") : QString());
    }
};

// 1800 planned seconds should show as "30" in edMinutos. The 1200 rate equals the second rate that
// init announces, which is why rbTarifa2 is expected checked.
ServiceState running(bool locked)
{
    ServiceState s;
    s.running = true;
    s.locked = locked;
    s.plannedSeconds = 1800;
    s.elapsedMs = 60'000;
    s.cost = 25;
    s.ratePerHour = 1200; // the second rate
    s.warnMinutes = 2;
    s.sessionId = QStringLiteral("s-1");
    return s;
}

} // namespace

class TestFaceWindow final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheServiceAndKeepsNothing();
    void acts_data();
    void acts();
    void lockFollowsTheService();

private:
    std::unique_ptr<RecordingService> service;
    std::unique_ptr<LurnFixture> fx;
    // The password prompt installed in init reads this when a button is clicked, so acts must set
    // it before the click.
    QString prompted; // what the operator's password prompt answers; empty: cancelled
};

void TestFaceWindow::init()
{
    service = std::make_unique<RecordingService>();
    // The fixture receives a raw pointer to the service. This is why cleanup resets fx before
    // service, so the windows never outlive the service they use.
    fx = std::make_unique<LurnFixture>(QString(), service.get());
    QVERIFY(fmFer->face());
    fmFer->face()->setPasswordPrompt([this]() -> std::optional<QString> {
        // An empty answer stands for a cancelled prompt, so the "cancelled" data row expects no
        // ask at all.
        if (prompted.isEmpty())
            return std::nullopt;
        return prompted;
    });
    // Settings are emitted before show. The list therefore holds two names and the rate fields
    // read 600 and 1200 before any case starts.
    emit service->settingsRead({QStringLiteral("firefox"), QStringLiteral("gimp")}, 600, 1200);
    fmFer->show();
}

void TestFaceWindow::cleanup()
{
    fx.reset();
    service.reset();
}

void TestFaceWindow::showsTheServiceAndKeepsNothing()
{
    QCOMPARE(service->asked.value(0), QStringLiteral("attach"));
    // Uses at least one rather than an exact count, since the window may read more than once while
    // starting.
    QVERIFY(service->stateReads >= 1 && service->settingsReads >= 1);
    QCOMPARE(fmFer->ListBox1->count(), 2);
    QCOMPARE(fmFer->edTarifa1->text(), QStringLiteral("600"));
    QCOMPARE(fmFer->edTarifa2->text(), QStringLiteral("1200"));
    // The password is the service's: nothing of it is in the window.
    QVERIFY(fmFer->edClave->text().isEmpty());

    emit service->stateRead(running(false));
    QCOMPARE(fmFer->edMinutos->text(), QStringLiteral("30"));
    QCOMPARE(fmFer->edMinutosAntes->text(), QStringLiteral("2"));
    QCOMPARE(fmFer->lblGasto->text(), QStringLiteral("25"));
    // Holds only because running() uses a rate of 1200, which matches edTarifa2's value.
    QVERIFY(fmFer->rbTarifa2->isChecked());
    QVERIFY(!fmFer->bbIniciar->isEnabled());
    QVERIFY(fmFer->bbParar->isEnabled());
    QVERIFY(fmFer->bbContinuar->isVisible());
    // The window's own countdown never runs.
    QVERIFY(!fmFer->Timer1->isActive());

    // Looked up by object name. The test compares the notice's text only with itself, never with
    // fixed wording.
    auto* notice = fmFer->findChild<QLabel*>(QStringLiteral("serviceNotice"));
    QVERIFY(notice);
    const QString normal = notice->text();
    emit service->reachableChanged(false);
    QVERIFY(notice->text() != normal);
    emit service->reachableChanged(true);
    QCOMPARE(notice->text(), normal);
    // Going from unreachable to reachable makes the window attach again.
    QCOMPARE(service->asked.count(QStringLiteral("attach")), 2);

    // Neither settings nor a countdown file of its own, even after it is
    // closed as the program ends.
    fx->destroyWindows();
    // Checked only after the windows are destroyed, so anything written while closing would also
    // be caught.
    QVERIFY(!QFile::exists(fx->settingsFile()));
    QVERIFY(!QFile::exists(fx->configHome() + QStringLiteral("/Lurn.countdown")));
}

void TestFaceWindow::acts_data()
{
    QTest::addColumn<bool>("countdownRuns");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // the password prompt's; empty: cancelled
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<bool>("addName");
    QTest::addColumn<QStringList>("asked");

    // With no running state before the click, every start row expects the plain numbers with no "
    // second".
    QTest::newRow("Iniciar") << false << "bbIniciar"
                             << "abc"
                             << "" << false << QStringList{"start abc 0:45:0 warn 3"};
    QTest::newRow("Iniciar, the prompt cancelled") << false << "bbIniciar"
                                                   << ""
                                                   << "" << false << QStringList{};
    QTest::newRow("Iniciar with a name added: the list goes first")
        << false << "bbIniciar"
        << "abc"
        << "" << true
        << QStringList{"settings abc [firefox,gimp,vlc] 600 1200 ''", "start abc 0:45:0 warn 3"};
    // Both password fields hold "nueva". The settings ask carries the change, and the start that
    // follows uses the new password, not the prompt's "abc".
    QTest::newRow("Iniciar with a new password: the start carries it")
        << false << "bbIniciar"
        << "abc"
        << "nueva" << false
        << QStringList{"settings abc [firefox,gimp] 600 1200 'nueva'", "start nueva 0:45:0 warn 3"};
    // The running state selects the second rate, so Continuar reports " second".
    QTest::newRow("Continuar") << true << "bbContinuar"
                               << "abc"
                               << "" << false << QStringList{"continue abc 0:45:0 warn 3 second"};
    QTest::newRow("Parar") << true << "bbParar"
                           << "abc"
                           << "" << false << QStringList{"stop abc"};
}

void TestFaceWindow::acts()
{
    QFETCH(bool, countdownRuns);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, newPassword);
    QFETCH(bool, addName);
    QFETCH(QStringList, asked);

    // Without a running state, Continuar and Parar would stay disabled, as the first test shows
    // for the running case.
    if (countdownRuns)
        emit service->stateRead(running(false));
    fmFer->edHoras->setText(QStringLiteral("0"));
    fmFer->edMinutos->setText(QStringLiteral("45"));
    fmFer->edSegundos->setText(QStringLiteral("0"));
    fmFer->edMinutosAntes->setText(QStringLiteral("3"));
    fmFer->edClave->setText(newPassword);
    fmFer->edRepetirClave->setText(newPassword);
    if (addName) {
        fmFer->nouNom->setText(QStringLiteral("vlc"));
        fmFer->bbAnadir->click();
    }
    prompted = answer;
    // Cleared after the name is added and just before the click. The expectation holds only the
    // asks the button itself causes, not init's attach or reads.
    service->asked.clear();
    // The button is found by the object name given in the data column.
    fmFer->findChild<QPushButton*>(button)->click();
    QCOMPARE(service->asked, asked);
    // Whatever was asked, the lock waits for the service's word.
    QVERIFY(!fmDemanaClau->isVisible());
}

void TestFaceWindow::lockFollowsTheService()
{
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        // At the end, whatever failed: the service says it is open.
        const auto opened = qScopeGuard([&] { emit service->stateRead(running(false)); });
        QCOMPARE(modal, static_cast<QWidget*>(fmDemanaClau));
        // The password goes to the service; the window compares nothing.
        service->asked.clear();
        fmDemanaClau->Edit1->setText(QStringLiteral("mala"));
        fmDemanaClau->BitBtn1->click();
        QCOMPARE(service->asked, QStringList{QStringLiteral("unlock mala")});
        QVERIFY(fmDemanaClau->isVisible());
        // A refused unlock leaves the dialog open for another attempt.
        emit service->unlockAnswered(false);
        QVERIFY(fmDemanaClau->isVisible());
        // Esc and the close box ask nothing and open nothing.
        fmDemanaClau->reject();
        QVERIFY(fmDemanaClau->isVisible());
        // The service gone: the lock stays.
        emit service->reachableChanged(false);
        QVERIFY(fmDemanaClau->isVisible());
        checked = true;
    });
    // A locked running state is what brings up fmDemanaClau and runs the callback above.
    emit service->stateRead(running(true));
    QTRY_VERIFY_WITH_TIMEOUT(checked, 20000);
    // Passes only once the guard's unlocked state has reached the window.
    QTRY_VERIFY_WITH_TIMEOUT(!fmDemanaClau->isVisible(), 20000);
    QVERIFY(fmFer->isVisible());
}

// QTEST_MAIN gives the test a QApplication, which the widgets need.
QTEST_MAIN(TestFaceWindow)
#include "TestFaceWindow.moc"
