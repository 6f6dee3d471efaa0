/*
 * Builds the service's records and counter link from lurnd.conf. The constructor reads the station
 * name and server once, makes the RecordKeeper in the state directory, hangs a SessionRecorder on
 * the service's countdown, and wires the countdown's lock and unlock wishes back into it. Only
 * when a server is named does startLink add the StationLink and the StationControl that carries
 * out the counter's orders. Each note method passes on to the recorder and, when the control
 * exists, to it as well. The destructor takes them down in the reverse of the order they were
 * built in, marking the recorder's record as interrupted before the keeper goes.
 */
#include "service/ServiceRecords.h"

#include "countdown/Countdown.h"
#include "platform/SettingsStore.h"
#include "records/RecordKeeper.h"
#include "records/RecordsSettings.h"
#include "records/SessionRecorder.h"
#include "remote/StationControl.h"
#include "remote/StationLink.h"
#include "service/OperatorConfig.h"
#include "service/StationCountdown.h"

#include <QFileInfo>

#include <cstdio>

RecordsSettings serviceRecordsSettings(const QString& configPath)
{
    // A file that cannot be read gives the default station name and an empty server, so the
    // constructor starts no counter link.
    try {
        platform::SettingsStore store(platform::SettingsStore::FilePath{configPath});
        return loadRecordsSettings(store);
    } catch (const platform::SettingsError& e) {
        std::fprintf(stderr, "lurnd: %s\n", e.what());
        return {defaultStationName(), QString()};
    }
}

QString servicePasswordFilePath()
{
    // pgpass sits in lurnd.conf's own directory: /etc/lurn/lurnd.conf gives /etc/lurn/pgpass.
    return QFileInfo(operatorConfigPath()).absolutePath() + QStringLiteral("/pgpass");
}

QString serviceStateDirectory()
{
    return QFileInfo(countdownStatePath()).absolutePath();
}

ServiceRecords::ServiceRecords(StationCountdown& countdown, QString configPath,
                               QString stateDirectory, QObject* parent)
    : QObject(parent), m_countdown(countdown), m_configPath(std::move(configPath)),
      m_stateDirectory(std::move(stateDirectory))
{
    const RecordsSettings settings = serviceRecordsSettings(m_configPath);
    m_keeper = std::make_unique<RecordKeeper>(m_stateDirectory, settings.server);
    // Told from the keeper's threads, queued to this one. Each problem goes
    // to the journal once, not at every record written while it lasts.
    connect(m_keeper.get(), &RecordKeeper::statusChanged, this, [this] {
        const RecordsStatus s = m_keeper->status();
        // A problem is printed only when it is not empty and differs from the one printed last.
        // The field is stored even when empty, so the sequence "full", "full", "", "full" prints
        // twice.
        if (s.localProblem != m_toldLocalProblem && !s.localProblem.isEmpty())
            std::fprintf(stderr, "lurnd: records: %s\n", qPrintable(s.localProblem));
        m_toldLocalProblem = s.localProblem;
        // A server problem counts only while the link is Failing. Any other state stores an empty
        // one, so a later failure with the same words is told again.
        const QString server = s.link == RecordsStatus::Link::Failing ? s.serverProblem : QString();
        if (server != m_toldServerProblem && !server.isEmpty())
            std::fprintf(stderr, "lurnd: records' server: %s\n", qPrintable(server));
        m_toldServerProblem = server;
    });
    m_recorder =
        std::make_unique<SessionRecorder>(countdown.countdown(), *m_keeper, settings.station);
    // The counter's start asks for the lock; here nobody has to show it first.
    connect(&countdown.countdown(), &Countdown::lockWanted, this,
            [this] { m_countdown.countdown().setLocked(true); });
    // The counter's "Liberar" opens it as the password would.
    connect(&countdown.countdown(), &Countdown::unlockWanted, this,
            [this] { m_countdown.unlock(); });
    // With an empty Servidor, m_link and m_control stay null, which every note method and link()
    // must allow for.
    if (!settings.server.isEmpty())
        startLink(settings.server, settings.station);
}

ServiceRecords::~ServiceRecords()
{
    // The control is reset before the link it was given, and both before the recorder and the
    // keeper it writes through.
    m_control.reset();
    m_link.reset();
    // The service stops (or is restarted): the countdown is kept and taken
    // up at the next start, and so is its record.
    m_recorder->programInterrupted();
    m_recorder.reset();
    m_keeper.reset();
}

void ServiceRecords::startLink(const QString& server, const QString& station)
{
    m_link = std::make_unique<StationLink>(server, station,
                                           m_stateDirectory + QStringLiteral("/orders.ledger"));
    connect(m_link.get(), &StationLink::statusChanged, this, [](const LinkStatus& s) {
        if (!s.connected && !s.problem.isEmpty())
            std::fprintf(stderr, "lurnd: counter link: %s\n", qPrintable(s.problem));
    });
    // Before StationControl's own connection: its checks read what this sets.
    connect(m_link.get(), &StationLink::commandArrived, this,
            [this](const RemoteCommand&) { refreshFromConfig(); });
    StationControl::WindowHooks hooks;
    // The rates are reread from lurnd.conf at each call. A stored rate that is no number comes
    // back as nullopt, not as a default.
    hooks.rateFields = [this] {
        const OperatorConfig config = loadOperatorConfig(m_configPath);
        const auto rate = [](const std::optional<std::int32_t>& r) {
            return r ? std::optional<int>(*r) : std::nullopt;
        };
        return std::pair{rate(config.rate1), rate(config.rate2)};
    };
    hooks.showMessage = [this](const QString& text) { emit counterMessage(text); };
    hooks.freed = [this] { emit seatFreed(); };
    m_control = std::make_unique<StationControl>(m_countdown.countdown(), *m_link, station,
                                                 std::move(hooks), &m_countdown.keptOrders());
    // A login wait noted before the link existed is passed on here, so the control starts from the
    // current flag.
    m_control->setWaitingForLogin(m_waitingForLogin);
}

void ServiceRecords::refreshFromConfig()
{
    const OperatorConfig config = loadOperatorConfig(m_configPath);
    // Whether a password guards the lock follows the file at each order, not the file as it was at
    // start.
    m_countdown.countdown().setHasPassword(!config.password.isEmpty());
    // A running countdown keeps the names it was started with; only a stopped one takes the file's
    // list.
    if (!m_countdown.isRunning())
        m_countdown.setNames(config.names);
}

void ServiceRecords::noteFacePresent(bool present)
{
    m_recorder->setFacePresent(present);
    if (m_control)
        m_control->setFacePresent(present);
}

void ServiceRecords::noteDesktopEnded(bool allGone)
{
    m_recorder->noteDesktopEnded(allGone);
}

void ServiceRecords::noteWaitingForLogin(bool waiting)
{
    m_waitingForLogin = waiting;
    if (m_control)
        m_control->setWaitingForLogin(waiting);
}

void ServiceRecords::noteSeatFree()
{
    if (m_control)
        m_control->noteSeatFree();
}

void ServiceRecords::noteLapsed()
{
    // A lapsed start waits no more, so the flag is cleared even while there is no control to tell.
    m_waitingForLogin = false;
    if (m_control)
        m_control->noteLapsed();
}
