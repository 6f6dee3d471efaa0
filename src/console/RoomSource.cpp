/*
 * Runs a RoomWorker on a thread of its own and passes its signals on unchanged, so the window
 * deals only with this object. Calls into the worker are queued onto that thread.
 */
#include "console/RoomSource.h"

#include "console/RoomWorker.h"

#include <QThread>

RoomSource::RoomSource(const QString& serverUri, QObject* parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new RoomWorker(serverUri))
{
    // These types must be registered to travel through the queued signals between the threads.
    qRegisterMetaType<RoomSnapshotPtr>("RoomSnapshotPtr");
    qRegisterMetaType<RoomCommand>("RoomCommand");
    qRegisterMetaType<CommandLogList>("CommandLogList");
    m_thread->setObjectName(QStringLiteral("room"));
    // The worker is moved before the thread starts, so start runs on the worker's thread.
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &RoomWorker::start);
    connect(m_worker, &RoomWorker::snapshotRead, this, &RoomSource::snapshotRead);
    connect(m_worker, &RoomWorker::connectionChanged, this, &RoomSource::connectionChanged);
    connect(m_worker, &RoomWorker::commandStored, this, &RoomSource::commandStored);
    connect(m_worker, &RoomWorker::commandFailed, this, &RoomSource::commandFailed);
    connect(m_worker, &RoomWorker::commandAnswered, this, &RoomSource::commandAnswered);
    connect(m_worker, &RoomWorker::logRead, this, &RoomSource::logRead);
    m_thread->start();
}

RoomSource::~RoomSource()
{
    // The connection belongs to the worker's thread and is closed there.
    QMetaObject::invokeMethod(m_worker, &RoomWorker::stop, Qt::BlockingQueuedConnection);
    // stop has finished before quit is called; the worker is deleted only once its thread has
    // ended.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

int RoomSource::issue(const RoomCommand& command)
{
    const int tag = m_nextTag++;
    // The click time is taken here, before the call waits in the worker's queue, so that wait
    // counts against the order's validity.
    const auto clickedAt = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, tag, command, clickedAt] {
        worker->issue(tag, command, clickedAt);
    });
    return tag;
}

void RoomSource::setOrderValidityMs(std::int64_t ms)
{
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, ms] { worker->setOrderValidityMs(ms); });
}
