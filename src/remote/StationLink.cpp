/*
 * Checks the server URI and the station name, and on either failure keeps only a failing status
 * with its reason. Otherwise it builds a LinkWorker, moves it to the link's own thread and starts
 * it there. publish() and answer() queue calls onto that thread and return at once. The worker's
 * status comes back to this object's thread, where status() reads it. The destructor interrupts
 * the worker, waits for its stop, and ends the thread before deleting it.
 */
#include "remote/StationLink.h"

#include "records/ServerAddress.h"
#include "remote/PgConnection.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

#ifndef LURN_VERSION
#define LURN_VERSION ""
#endif

StationLink::StationLink(const QString& uri, const QString& station, const QString& ledgerPath,
                         LinkTiming timing, QObject* parent)
    : QObject(parent)
{
    // Registered so that these types can travel through queued signals between the link's thread
    // and the GUI thread.
    qRegisterMetaType<RemoteCommand>();
    qRegisterMetaType<StationStatus>();
    qRegisterMetaType<LinkStatus>();
    QString why;
    const std::optional<ServerAddress> address = parseServerAddress(uri, why);
    // No worker is made on this path or the next one, so publish() and answer() do nothing and the
    // status keeps the reason.
    if (!address) {
        m_status = {false, why};
        return;
    }
    if (station.trimmed().isEmpty()) {
        m_status = {false, QStringLiteral("El puesto no tiene nombre (Puesto)")};
        return;
    }
    m_status = {false, QStringLiteral("Conectando con el servidor…")};
    m_worker = new LinkWorker(connectionString(*address), station, QSysInfo::machineHostName(),
                              QStringLiteral(LURN_VERSION), ledgerPath, timing);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &LinkWorker::commandArrived, this, &StationLink::commandArrived);
    // The lambda runs in this object's thread, so m_status is only ever written on the GUI thread.
    connect(m_worker, &LinkWorker::statusChanged, this, [this](const LinkStatus& s) {
        m_status = s;
        emit statusChanged(s);
    });
    m_thread.setObjectName(QStringLiteral("lurn-link"));
    m_thread.start();
    // Queued, so start() runs on the link's thread once that thread's event loop turns.
    QMetaObject::invokeMethod(m_worker, &LinkWorker::start, Qt::QueuedConnection);
}

StationLink::~StationLink()
{
    if (!m_worker)
        return;
    // The link's thread may be waiting on the server (a lock held there):
    // that statement is cancelled, so the end of the program never waits on it.
    m_worker->interrupt();
    // Blocks until stop() has finished on the link's thread; only then is the thread ended and the
    // worker deleted from here.
    QMetaObject::invokeMethod(m_worker, &LinkWorker::stop, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void StationLink::publish(const StationStatus& status)
{
    // status is copied into the lambda, so the caller's value may change at once.
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker, status] { w->publish(status); }, Qt::QueuedConnection);
}

void StationLink::answer(const QString& id, bool done, const QString& why, const QString& code)
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker, id, done, why, code] { w->answer(id, done, why, code); },
            Qt::QueuedConnection);
}

QString StationLink::defaultLedgerPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lurn/orders.ledger");
}
