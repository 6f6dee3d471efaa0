#pragma once

#include "records/RecordsSettings.h"
#include "remote/StationStatus.h"

#include <QObject>
#include <QString>

#include <memory>

class RecordKeeper;
class SessionRecorder;
class StationControl;
class StationCountdown;
class StationLink;
struct RemoteCommand;

// The station's name and the café's server as lurnd.conf gives them (the
// user program's Puesto and Servidor); no server when it cannot be read.
RecordsSettings serviceRecordsSettings(const QString& configPath);

// The session records and the counter's link, hosted by lurnd around the
// service's countdown: the same units the station program runs in the
// customer's session (RecordKeeper, SessionRecorder, StationLink,
// StationControl), with everything they keep in the service's own places.
// The records file is records.sqlite in the state directory; where they go
// (Servidor) and the station's name (Puesto) come from lurnd.conf, and the
// station role's password from the root-only pgpass beside it. The keeper and
// the link do their disk and network work on threads of their own.
class ServiceRecords final : public QObject
{
    Q_OBJECT
public:
    // configPath: lurnd.conf; stateDirectory: where records.sqlite and the
    // counter's ledger (orders.ledger) are kept.
    ServiceRecords(StationCountdown& countdown, QString configPath, QString stateDirectory,
                   QObject* parent = nullptr);
    // A countdown still running keeps its record open, for the next start to
    // take up as it takes the countdown up; what is left is written.
    ~ServiceRecords() override;
    ServiceRecords(const ServiceRecords&) = delete;
    ServiceRecords& operator=(const ServiceRecords&) = delete;

    // The face in the customer's session came or went: while a session runs
    // without it, its record counts the seconds, and the station's row says so.
    void noteFacePresent(bool present);
    // The service ended the customer's desktop at the time's end (allGone:
    // every process of the customer went): the ended session's record says so.
    void noteDesktopEnded(bool allGone);
    // The login gate holds a start for the customer's login, or gave one up:
    // the station's row says so.
    void noteWaitingForLogin(bool waiting);
    void noteLapsed();
    // Behind the login gate, the customer's desktop is gone: the seat is free.
    void noteSeatFree();

    RecordKeeper& keeper() { return *m_keeper; }
    // Null when no server is set.
    StationLink* link() const { return m_link.get(); }

signals:
    // A message from the counter to the customer, for the face to show.
    void counterMessage(const QString& text);
    // The counter freed the station (its lock is open now).
    void seatFreed();

private:
    void startLink(const QString& server, const QString& station);
    // Before an order is carried out: the operator's settings as lurnd.conf
    // has them now (the names to close at a counter's start, whether a
    // password guards the lock).
    void refreshFromConfig();

    StationCountdown& m_countdown;
    const QString m_configPath;
    const QString m_stateDirectory;
    std::unique_ptr<RecordKeeper> m_keeper;
    std::unique_ptr<SessionRecorder> m_recorder;
    std::unique_ptr<StationLink> m_link;
    std::unique_ptr<StationControl> m_control;
    bool m_waitingForLogin = false;
    QString m_toldLocalProblem;
    QString m_toldServerProblem;
};

// $CONFIGURATION_DIRECTORY/pgpass, or /etc/lurn/pgpass: the station role's
// password, root's alone, handed to libpq as PGPASSFILE.
QString servicePasswordFilePath();
// $STATE_DIRECTORY, or /var/lib/lurn.
QString serviceStateDirectory();
