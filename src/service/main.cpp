// lurnd: the station's service. It owns, for the PC's seat, what decides what
// a customer pays, out of the customer's reach: the countdown, on the system
// bus as org.lurn.Station (see StationBus), the session records and the
// counter's link (see ServiceRecords).

#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "service/FacePresence.h"
#include "service/HomeReset.h"
#include "service/LoginGate.h"
#include "service/LogindSessions.h"
#include "service/OperatorConfig.h"
#include "service/ServerTickets.h"
#include "service/ServiceRecords.h"
#include "service/SessionEnforcer.h"
#include "service/StationBus.h"
#include "service/StationCountdown.h"
#include "service/StationTakeOver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

QString helpText()
{
    return QCoreApplication::translate(
        "ServiceCommandLine",
        "Uso: lurnd [--take-over USUARIO | --set-password | --version | --help]\n"
        "El servicio del puesto: la cuenta atrás, los registros de "
        "sesiones y el enlace con el mostrador, en manos del sistema.\n"
        "Sin opciones atiende en el bus del sistema como org.lurn.Station.\n"
        "  --take-over USUARIO  toma una vez los ajustes y registros del Lurn de ese usuario\n"
        "  --set-password       pone la clave del operador leída de la entrada estándar\n"
        "  --version            muestra la versión\n"
        "  --help               muestra esta ayuda\n");
}

void printTo(std::FILE* out, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
}

// LURND_GUESS_WAIT_MS: the first wait after too many wrong passwords, for
// the tests, which cannot sit through the real one.
void applyGuessWait(StationBus& station)
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("LURND_GUESS_WAIT_MS").toLongLong(&ok);
    if (ok && ms > 0)
        station.setGuessLimits(PasswordGuesses::Limits{5, ms, ms * 16});
}

const QString kServiceName = QStringLiteral("org.lurn.Station");
const QString kObjectPath = QStringLiteral("/org/lurn/Station");

// SIGTERM and SIGINT as a file to read in the event loop. Blocked before any
// thread is made, so that every thread inherits the mask and none takes them.
int stopSignalsAsFile()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0)
        return -1;
    return ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Everything the service is, made and ended within the clock's lifetime (see
// runService): the records write the countdown's last state as they end.
int serve(QDBusConnection& bus, int stopSignals)
{
    // The station role's password is root's, beside lurnd.conf; libpq reads
    // it for the records' connection and the link's alike.
    qputenv("PGPASSFILE", QFile::encodeName(servicePasswordFilePath()));
    StationCountdown countdown(countdownStatePath());
    FacePresence faces(bus);
    LogindSessions logins(bus);
    // Tickets are checked and spent on the café's server, where there is one.
    const RecordsSettings server = serviceRecordsSettings(operatorConfigPath());
    std::unique_ptr<ServerTickets> tickets;
    if (!server.server.isEmpty())
        tickets = std::make_unique<ServerTickets>(server.server, server.station);
    LoginGate gate(countdown, logins, operatorConfigPath(), tickets.get(),
                   serviceStateDirectory() + QStringLiteral("/login-wait"));
    QObject::connect(&logins, &LogindSessions::sessionNew, &gate, &LoginGate::onSessionNew);
    StationBus station(countdown, faces, operatorConfigPath(), &gate);
    applyGuessWait(station);
    SessionEnforcer enforcer(countdown, logins, operatorConfigPath());
    // The countdown is taken up before the name is owned: whoever sees the
    // name (systemd's Type=dbus, a face) sees the countdown as it was.
    countdown.takeUpKept();
    gate.takeUpKept();
    enforcer.takeUpEnded();
    // After the taking up, so that the record goes on with the countdown.
    ServiceRecords records(countdown, operatorConfigPath(), serviceStateDirectory());
    QObject::connect(&records, &ServiceRecords::counterMessage, &station, &StationBus::Message);
    // No face has attached to this run yet: a session taken up counts as
    // without one until its face is back.
    records.noteFacePresent(faces.isPresent());
    QObject::connect(&faces, &FacePresence::presenceChanged, &records,
                     &ServiceRecords::noteFacePresent);
    QObject::connect(&enforcer, &SessionEnforcer::desktopEnded, &records,
                     &ServiceRecords::noteDesktopEnded);
    // The counter sees a start wait for the customer, and lapse.
    records.noteWaitingForLogin(gate.isWaiting());
    QObject::connect(&gate, &LoginGate::waitingChanged, &records,
                     &ServiceRecords::noteWaitingForLogin);
    QObject::connect(&gate, &LoginGate::lapsed, &records, &ServiceRecords::noteLapsed);
    // "Liberar" from the counter: behind the gate, the seat is free only
    // once the customer's session is gone.
    QObject::connect(&records, &ServiceRecords::seatFreed, &enforcer, [&enforcer] {
        if (loadOperatorConfig(operatorConfigPath()).loginGate)
            enforcer.endSessionNow("the counter freed the station");
    });
    // Behind the login gate the seat is free once the customer's desktop is
    // gone: the login screen is the lock, and the counter sees "Libre".
    QObject::connect(&enforcer, &SessionEnforcer::desktopEnded, &records, [&countdown, &records] {
        if (!loadOperatorConfig(operatorConfigPath()).loginGate || countdown.isRunning())
            return;
        countdown.unlock();
        records.noteSeatFree();
    });
    // The next customer finds the home as the café set it.
    HomeReset homes(logins, operatorConfigPath());
    QObject::connect(&enforcer, &SessionEnforcer::desktopEnded, &homes, [&homes] {
        homes.resetIdleHomes(QStringLiteral("the desktop session ended"));
    });
    homes.resetIdleHomes(QStringLiteral("the service started"));
    if (!bus.registerObject(kObjectPath, &station,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        std::fprintf(stderr, "lurnd: cannot register %s: %s\n", qPrintable(kObjectPath),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerService(kServiceName)) {
        std::fprintf(stderr, "lurnd: cannot own %s: %s\n", qPrintable(kServiceName),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    // systemctl stop, a shutdown: out of the event loop, so that the records
    // and the link write what they hold before the process ends. The kept
    // countdown needs nothing: it is on disk at every change.
    if (stopSignals < 0)
        std::fprintf(stderr, "lurnd: cannot take SIGTERM in order: %s\n", std::strerror(errno));
    QSocketNotifier stopping(stopSignals < 0 ? 0 : stopSignals, QSocketNotifier::Read);
    stopping.setEnabled(stopSignals >= 0);
    QObject::connect(&stopping, &QSocketNotifier::activated, [stopSignals] {
        signalfd_siginfo info{};
        if (::read(stopSignals, &info, sizeof info) == ssize_t(sizeof info))
            std::fprintf(stderr, "lurnd: signal %u: stopping\n", info.ssi_signo);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int runService(int stopSignals)
{
    platform::SystemClock clock;
    platform::services().clock = &clock;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "lurnd: cannot reach the system bus: %s\n",
                     qPrintable(bus.lastError().message()));
        platform::services().clock = nullptr;
        return 1;
    }
    const int status = serve(bus, stopSignals);
    platform::services().clock = nullptr;
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before Qt makes any thread (see stopSignalsAsFile); only to serve.
    const int stopSignals = argc == 1 ? stopSignalsAsFile() : -1;
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("lurnd %s\n", LURN_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printTo(stdout, helpText());
            return 0;
        }
        if (std::strcmp(arg, "--take-over") == 0 && i + 1 < argc && argc == 3)
            return runTakeOver(QString::fromLocal8Bit(argv[i + 1]));
        if (std::strcmp(arg, "--set-password") == 0 && argc == 2)
            return runSetPassword();
        printTo(stderr,
                QStringLiteral("lurnd: %1\n%2")
                    .arg(QCoreApplication::translate("ServiceCommandLine", "opción desconocida %1")
                             .arg(QString::fromLocal8Bit(arg)),
                         helpText()));
        return 2;
    }
    return runService(stopSignals);
}
