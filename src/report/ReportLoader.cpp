/*
 * Runs report loading, CSV export and server testing on one worker thread, and posts each result
 * back to the loader's thread as a signal. ReportLoader queues jobs on the Worker in order, so
 * exports and tests wait behind pending loads. Worker::load tries the server store first and reads
 * the local records file only when the server gave nothing, gathering problems as text along the
 * way. Each load carries a generation number so that a job superseded before it starts is skipped.
 */
#include "report/ReportLoader.h"

#include "records/PostgresRecordStore.h"
#include "records/SqliteRecordStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

// Lives in the loader's thread, with the connections it keeps from one load
// to the next (Qt SQL connections belong to the thread that made them).
class ReportLoader::Worker final : public QObject
{
public:
    // Kept between loads so that a repeated load reuses an open connection; each store is replaced
    // only when its location changes.
    std::unique_ptr<PostgresRecordStore> server;
    std::unique_ptr<SqliteRecordStore> local;

    LoadResult load(const ReportSource& source, const ReportRequest& request);

private:
    bool loadFrom(RecordStore& store, const ReportFilter& filter, std::vector<SessionRecord>& rows,
                  QStringList& stations, StoreProblem& problem);
};

bool ReportLoader::Worker::loadFrom(RecordStore& store, const ReportFilter& filter,
                                    std::vector<SessionRecord>& rows, QStringList& stations,
                                    StoreProblem& problem)
{
    // A store is opened on first use; a failed open ends the attempt with problem filled in.
    if (!store.isOpen() && !store.open(problem))
        return false;
    if (store.load(filter, rows, problem) && store.stations(stations, problem))
        return true;
    // A connection the server dropped since the last load: once more.
    if (problem.kind != StoreProblem::Kind::Unreachable || !store.open(problem))
        return false;
    // The earlier failure is cleared so that a successful retry reports no problem.
    problem = {};
    return store.load(filter, rows, problem) && store.stations(stations, problem);
}

LoadResult ReportLoader::Worker::load(const ReportSource& source, const ReportRequest& request)
{
    LoadResult result;
    std::vector<SessionRecord> rows;
    const ReportFilter filter = request.filter();
    bool done = false;

    if (!source.server.isEmpty()) {
        if (!server || server->location() != source.server)
            server = std::make_unique<PostgresRecordStore>(source.server);
        StoreProblem problem;
        done = loadFrom(*server, filter, rows, result.stations, problem);
        if (done) {
            result.fromServer = true;
            TicketCounts tickets;
            // Tickets and payments are extras: their failures land in a problem nobody reads, and
            // the result's fields stay unset.
            StoreProblem none; // a server of schema 4, or a station's role: no tickets shown
            if (server->ticketCounts(filter, tickets, none))
                result.tickets = tickets;
            PaymentTotals payments;
            if (server->paymentTotals(filter, payments, none))
                result.payments = payments;
            result.origin = QCoreApplication::translate(
                                "ReportLoader", "Servidor %1 (todos los puestos): conectado.")
                                .arg(source.server);
        } else {
            result.problem =
                QStringLiteral("Servidor %1: %2").arg(source.server, problemText(problem));
        }
    } else {
        // With no server configured, the old connection is dropped.
        server.reset();
    }

    QStringList skipped;
    StoreProblem unavailable;
    // An explicit file wins; otherwise chooseRecordsFile picks one in the directory, listing the
    // files it passed over in skipped and any blocking problem in unavailable.
    const QString path = source.localFile.isEmpty()
                             ? chooseRecordsFile(source.directory, skipped, &unavailable)
                             : source.localFile;
    if (unavailable)
        skipped << problemText(unavailable);
    if (!skipped.isEmpty())
        result.problem += (result.problem.isEmpty() ? QString() : QStringLiteral("\n")) +
                          skipped.join(QLatin1Char('\n'));
    // An empty path leaves no local store at all; a new path gets a new read-only store.
    if (!local || local->location() != path)
        local =
            path.isEmpty()
                ? nullptr
                : std::make_unique<SqliteRecordStore>(path, SqliteRecordStore::Access::ReadOnly);
    // The file must also exist on disk before it is read.
    const bool localExists = local && QFileInfo::exists(path);
    if (localExists) {
        result.localFile = path;
        StoreProblem problem;
        if (!local->isOpen())
            local->open(problem);
        if (local->isOpen()) {
            int unsent = 0;
            if (local->unsentCount(unsent, problem))
                result.localUnsent = unsent;
            // A file of the first schema has none (and no table for them).
            StoreProblem ignored;
            // At most 5 set-aside rows are asked for; a failure here counts as none.
            if (!local->setAsideRows(result.localSetAside, result.localSetAsideRows, 5, ignored))
                result.localSetAside = 0;
        }
    }
    // Local rows are loaded only when the server gave none; otherwise the local file only supplies
    // the unsent and set-aside counts.
    if (!done) {
        if (unavailable) {
            // Said above; not "no records yet".
        } else if (!localExists) {
            result.origin = QCoreApplication::translate(
                                "ReportLoader", "Aún no hay registros en este ordenador (%1).")
                                .arg(source.directory);
        } else {
            StoreProblem problem;
            if (loadFrom(*local, filter, rows, result.stations, problem)) {
                result.origin =
                    source.server.isEmpty()
                        ? QCoreApplication::translate("ReportLoader",
                                                      "Registros de este ordenador: %1.")
                              .arg(path)
                        : QCoreApplication::translate("ReportLoader",
                                                      "Se muestran solo los registros de este "
                                                      "ordenador: %1.")
                              .arg(path);
            } else {
                result.problem += (result.problem.isEmpty() ? QString() : QStringLiteral("\n")) +
                                  QStringLiteral("%1: %2").arg(path, problemText(problem));
            }
        }
    }
    // The rows are summarised even when nothing loaded, so the window always gets a content, with
    // zero totals when there are no rows.
    result.content =
        summarise(request, std::make_shared<const std::vector<SessionRecord>>(std::move(rows)));
    return result;
}

ReportLoader::ReportLoader(QObject* parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("report loader"));
    // The worker has no parent so that it can move to the thread, and deleteLater on finished ties
    // its deletion to the thread's end.
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

ReportLoader::~ReportLoader()
{
    // The destructor waits for the thread, so no job is still running when the loader is
    // destroyed.
    m_thread->quit();
    m_thread->wait();
}

int ReportLoader::load(const ReportSource& source, const ReportRequest& request)
{
    // Each call takes a new generation; a job still queued when a newer call arrives sees a
    // different m_latest and returns without loading.
    const int generation = ++m_latest;
    QMetaObject::invokeMethod(
        m_worker,
        [this, worker = m_worker, source, request, generation] {
            if (generation != m_latest)
                return; // a newer request is queued behind this one
            LoadResult result = worker->load(source, request);
            result.generation = generation;
            // The result travels back through a queued call on this object, so loaded is emitted
            // on the loader's own thread, tagged with its generation.
            QMetaObject::invokeMethod(
                this, [this, result] { emit loaded(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return generation;
}

void ReportLoader::exportCsv(std::shared_ptr<const std::vector<SessionRecord>> rows,
                             const QString& path)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, rows, path] {
            QString problem;
            // QSaveFile writes to a separate file and replaces path only on commit, so a failed
            // write leaves any earlier file in place.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                problem = file.errorString();
            } else {
                const QByteArray text = csvText(*rows);
                if (file.write(text) != text.size() || !file.commit())
                    problem = file.errorString();
            }
            // The count is the number of rows given and is reported even when the write failed;
            // problem tells the two cases apart.
            const int count = int(rows->size());
            QMetaObject::invokeMethod(
                this, [this, path, count, problem] { emit exported(path, count, problem); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ReportLoader::testServer(const QString& uri)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, uri] {
            // A fresh store, not the worker's cached one, so testing a URI leaves the report's own
            // connection alone.
            PostgresRecordStore store(uri);
            StoreProblem problem;
            bool ok = store.open(problem) && store.checkWritable(problem);
            QString text;
            if (ok) {
                QStringList stations;
                // A failure to list the stations is not reported, because the connection test has
                // already passed.
                store.stations(stations, problem);
                text = QCoreApplication::translate("ReportLoader",
                                                   "Conexión correcta: la tabla sessions "
                                                   "está lista (%1 puestos con registros).")
                           .arg(stations.size());
            } else {
                text = problemText(problem);
            }
            QMetaObject::invokeMethod(
                this, [this, uri, ok, text] { emit tested(uri, ok, text); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
