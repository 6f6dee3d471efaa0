/*
 * Speaks for the window to lurnd's org.lurn.Station1 interface on the system bus. Each act goes
 * out as an asynchronous call, and watch hands the finished reply to a closure that turns it into
 * one of StationService's signals. The service's own signals are subscribed by name in the
 * constructor and passed on unchanged, while a name watcher tells when the service appears or
 * goes. m_stateAsked, shared by readState and the unregistration handler, keeps one GetState in
 * flight. connectToStationService decides, before any call is made, whether there is a service to
 * be the face of.
 */
#include "station/DBusStationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.lurn.Station");
const QString kPath = QStringLiteral("/org/lurn/Station");
const QString kInterface = QStringLiteral("org.lurn.Station1");
// An act waits this long for the service's answer before it is told as not
// answered; the window goes on meanwhile.
constexpr int kCallTimeoutMs = 20'000;

// A key missing from the map reads as zero, false or empty, so a shorter map still gives a whole
// state; for example, a map with no "cost" gives cost 0.
ServiceState stateFrom(const QVariantMap& map)
{
    ServiceState s;
    s.running = map.value(QStringLiteral("running")).toBool();
    s.locked = map.value(QStringLiteral("locked")).toBool();
    s.facePresent = map.value(QStringLiteral("face_present")).toBool();
    s.plannedSeconds = map.value(QStringLiteral("planned_seconds")).toUInt();
    s.elapsedMs = map.value(QStringLiteral("elapsed_ms")).toLongLong();
    s.openEnded = map.value(QStringLiteral("open_ended")).toBool();
    s.ratePerHour = map.value(QStringLiteral("rate_per_hour")).toInt();
    s.cost = map.value(QStringLiteral("cost")).toLongLong();
    s.warnMinutes = map.value(QStringLiteral("warn_minutes")).toUInt();
    s.sessionId = map.value(QStringLiteral("session_id")).toString();
    s.names = map.value(QStringLiteral("names")).toStringList();
    return s;
}

} // namespace

// Both registration and unregistration are watched, but reachability is only told on a change,
// never at construction. The watcher is parented to this object and ends with it.
DBusStationService::DBusStationService(const QDBusConnection& bus, QObject* parent)
    : StationService(parent), m_bus(bus),
      m_watcher(new QDBusServiceWatcher(kService, bus,
                                        QDBusServiceWatcher::WatchForRegistration |
                                            QDBusServiceWatcher::WatchForUnregistration,
                                        this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { emit reachableChanged(true); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Cleared so that the readState which follows the service's return is not held back by a
        // question asked of the owner that left.
        m_stateAsked = false;
        emit reachableChanged(false);
    });
    // Tied to the name, not to today's owner: a restarted service's signals
    // come too.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("StateChanged"), this,
                  SLOT(onStateChanged()));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("WarnNow"), this, SLOT(onWarnNow()));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("CloseNow"), this,
                  SLOT(onCloseNow(QStringList)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Message"), this,
                  SLOT(onMessage(QString)));
}

// Builds only the frame of a call; callers append its arguments with << in the order the service's
// method takes them.
QDBusMessage DBusStationService::call(const QString& method) const
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// The watcher is parented to this object, so a call still pending when the object ends is dropped
// with it and done never runs. Once the call finishes, the watcher is deleted at the event loop's
// next turn, after done has read the reply.
void DBusStationService::watch(const QDBusPendingCall& pending,
                               std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->reply());
    });
}

// A call that gets no answer within kCallTimeoutMs also comes back as an error reply, so it is
// emitted as refused with the bus's message.
void DBusStationService::act(const QDBusMessage& message)
{
    watch(m_bus.asyncCall(message, kCallTimeoutMs), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "lurn: the station's service refused: %s (%s)\n",
                         qPrintable(reply.errorMessage()), qPrintable(reply.errorName()));
            emit refused(reply.errorMessage());
        }
    });
}

// A refusal here is only logged; no signal reaches the window.
void DBusStationService::attachFace()
{
    watch(m_bus.asyncCall(call(QStringLiteral("AttachFace")), kCallTimeoutMs),
          [](const QDBusMessage& reply) {
              if (reply.type() == QDBusMessage::ErrorMessage)
                  std::fprintf(stderr, "lurn: the station's service did not take this face: %s\n",
                               qPrintable(reply.errorMessage()));
          });
}

// While a GetState is out, a further call returns at once, and the one answer serves both. For
// example, ticks once a second against a service that takes 5 s to answer send one call, not five.
void DBusStationService::readState()
{
    if (m_stateAsked)
        return;
    m_stateAsked = true;
    watch(m_bus.asyncCall(call(QStringLiteral("GetState")), kCallTimeoutMs),
          [this](const QDBusMessage& reply) {
              // Cleared on any reply, error or answer alike, so one failed read does not stop the
              // later ones.
              m_stateAsked = false;
              // The state comes as the first argument, a map of keys to values (see stateFrom).
              if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                  std::fprintf(stderr, "lurn: the station's service gave no state: %s\n",
                               qPrintable(reply.errorMessage()));
                  return;
              }
              emit stateRead(stateFrom(qdbus_cast<QVariantMap>(reply.arguments().at(0))));
          });
}

void DBusStationService::readSettings()
{
    watch(m_bus.asyncCall(call(QStringLiteral("GetSettings")), kCallTimeoutMs),
          [this](const QDBusMessage& reply) {
              const QVariantList args = reply.arguments();
              // Exactly three arguments are taken: the names, the first rate and the second rate.
              // Any other count is dropped as no settings.
              if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 3) {
                  std::fprintf(stderr, "lurn: the station's service gave no settings: %s\n",
                               qPrintable(reply.errorMessage()));
                  return;
              }
              emit settingsRead(qdbus_cast<QStringList>(args.at(0)), args.at(1).toInt(),
                                args.at(2).toInt());
          });
}

// The password comes first, then the five numbers, in the order the service's Start takes them.
void DBusStationService::start(const QString& password, const ServiceNumbers& n)
{
    QDBusMessage message = call(QStringLiteral("Start"));
    message << password << n.hours << n.minutes << n.seconds << n.secondRate << n.warnMinutes;
    act(message);
}

// Same arguments in the same order as start; only the method differs.
void DBusStationService::continueWith(const QString& password, const ServiceNumbers& n)
{
    QDBusMessage message = call(QStringLiteral("Continue"));
    message << password << n.hours << n.minutes << n.seconds << n.secondRate << n.warnMinutes;
    act(message);
}

void DBusStationService::stop(const QString& password)
{
    QDBusMessage message = call(QStringLiteral("Stop"));
    message << password;
    act(message);
}

void DBusStationService::changeSettings(const QString& password, const QStringList& names,
                                        int rate1, int rate2, const QString& newPassword)
{
    QDBusMessage message = call(QStringLiteral("ChangeSettings"));
    message << password << names << rate1 << rate2 << newPassword;
    act(message);
}

// Not sent through act, because its answer is told either way: as refused on an error, or as
// unlockAnswered with the service's first returned value, false when there is none.
void DBusStationService::unlock(const QString& password)
{
    QDBusMessage message = call(QStringLiteral("Unlock"));
    message << password;
    watch(m_bus.asyncCall(message, kCallTimeoutMs), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            emit refused(reply.errorMessage());
            return;
        }
        emit unlockAnswered(!reply.arguments().isEmpty() && reply.arguments().at(0).toBool());
    });
}

// The signal carries no state, so listeners must read it again.
void DBusStationService::onStateChanged()
{
    emit stateChanged();
}

void DBusStationService::onWarnNow()
{
    emit warnNow();
}

void DBusStationService::onCloseNow(const QStringList& names)
{
    emit closeNow(names);
}

void DBusStationService::onMessage(const QString& text)
{
    emit counterMessage(text);
}

// Gives null when there is no service to be the face of: LURN_NO_SERVICE set to anything but empty
// or "0", no system bus, or the name neither owned nor activatable. For example, LURN_NO_SERVICE=1
// gives null, while LURN_NO_SERVICE=0 goes on to the bus.
std::unique_ptr<StationService> connectToStationService()
{
    const QByteArray forced = qgetenv("LURN_NO_SERVICE");
    if (!forced.isEmpty() && forced != "0")
        return nullptr;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return nullptr;
    // Questions to the bus itself, which answers at once: the service is
    // not asked anything before the first frame.
    QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return nullptr;
    // A name the bus can activate counts too: an installed but stopped service still gets a face,
    // and the bus starts it at the first call.
    const bool owned = names->isServiceRegistered(kService).value();
    if (!owned && !names->activatableServiceNames().value().contains(kService))
        return nullptr;
    std::fprintf(stderr, "lurn: the station's service %s is %s: this is its face\n",
                 qPrintable(kService), owned ? "running" : "installed");
    return std::make_unique<DBusStationService>(bus);
}
