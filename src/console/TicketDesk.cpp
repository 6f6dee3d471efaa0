/*
 * Sells and lists tickets on the server without blocking the caller. TicketDesk posts each request
 * to a TicketDeskWorker living on m_thread; the worker runs the SQL on its own PostgreSQL
 * connection, and the result is posted back to the desk's thread and emitted as sold, listed or
 * failed. The worker opens its connection lazily on each request and closes it when a ping after a
 * failure shows it is lost, so the next request reconnects. storedTicketValidityHours and
 * displayedCode are plain helpers with no shared state.
 */
#include "console/TicketDesk.h"

#include "platform/SettingsStore.h"
#include "records/RecordStore.h"
#include "records/ServerAddress.h"
#include "records/SessionRecord.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// All three placeholders take the start of the day. A row comes back if it was created or used
// since then, or if it is unused and expired between then and now. A sold ticket past its expiry
// reads as 'lapsed', and a null used_at reads as 0. Rows come newest first, at most 1000 of them.
const char* const kList =
    "SELECT (extract(epoch FROM created_at) * 1000)::bigint,"
    " (extract(epoch FROM expires_at) * 1000)::bigint, seconds,"
    " CASE WHEN state = 'sold' AND expires_at <= now() THEN 'lapsed' ELSE state END,"
    " coalesce(used_by_station, ''), coalesce((extract(epoch FROM used_at) * 1000)::bigint, 0)"
    " FROM tickets WHERE created_at >= ?::timestamptz OR used_at >= ?::timestamptz"
    " OR (state <> 'used' AND expires_at >= ?::timestamptz AND expires_at <= now())"
    " ORDER BY created_at DESC LIMIT 1000";

QString serverWords(const QSqlError& error)
{
    // Uses the server's own message when it gave one, and the driver's otherwise.
    const QString text = error.databaseText().simplified().isEmpty()
                             ? error.driverText().simplified()
                             : error.databaseText().simplified();
    // These are PostgreSQL's codes for an undefined function and an undefined table.
    if (error.nativeErrorCode() == QLatin1String("42883") ||
        error.nativeErrorCode() == QLatin1String("42P01"))
        return QCoreApplication::translate("TicketDesk",
                                           "El servidor no tiene tickets (versión 5): ejecute "
                                           "otra vez la preparación del servidor. %1")
            .arg(text);
    // This is PostgreSQL's code for insufficient privilege.
    if (error.nativeErrorCode() == QLatin1String("42501"))
        return QCoreApplication::translate(
                   "TicketDesk", "El usuario de la caja no puede vender ni leer tickets: %1")
            .arg(text);
    return QCoreApplication::translate("TicketDesk", "Error del servidor: %1").arg(text);
}

} // namespace

// On the desk's thread only: Qt's connections belong to the thread that
// opened them.
class TicketDeskWorker final : public QObject
{
public:
    explicit TicketDeskWorker(QString uri) : m_uri(std::move(uri)) {}
    ~TicketDeskWorker() override
    {
        if (m_name.isEmpty())
            return;
        // The temporary handle is gone by the end of this statement, so removeDatabase finds no
        // copy of the connection still in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Open (or opened again after a failure); empty, or why not.
    QString open()
    {
        // An open connection is reused; a closed one, as dropWhenLost leaves it, falls through and
        // is opened again under the same name.
        if (!m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen())
            return {};
        QString why;
        const std::optional<ServerAddress> address = parseServerAddress(m_uri, why);
        if (!address)
            return why;
        if (m_name.isEmpty())
            m_name = uniqueConnectionName("tickets");
        QSqlDatabase db = QSqlDatabase::contains(m_name)
                              ? QSqlDatabase::database(m_name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(address->host);
        db.setDatabaseName(address->database);
        db.setUserName(address->user);
        db.setConnectOptions(connectOptions(*address));
        if (!db.open())
            return QCoreApplication::translate("TicketDesk", "Sin conexión con el servidor: %1")
                .arg(db.lastError().text().simplified());
        return {};
    }

    // The code, or empty and why.
    QString sell(int minutes, int validHours, QString& why)
    {
        why = open();
        if (!why.isEmpty())
            return {};
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // A failed prepare (no such function) is its own error: exec() would
        // only add a syntax error of its own.
        bool ok = q.prepare(QStringLiteral("SELECT lurn_sell_ticket(?::integer,"
                                           " make_interval(hours => ?::integer))"));
        // The server takes seconds, so 60 minutes are bound as 3600.
        q.addBindValue(minutes * 60);
        q.addBindValue(validHours);
        if (!ok || !q.exec() || !q.next()) {
            why = serverWords(q.lastError());
            dropWhenLost();
            return {};
        }
        return q.value(0).toString();
    }

    QList<TicketRow> list(qint64 dayStartMs, QString& why)
    {
        QList<TicketRow> out;
        why = open();
        if (!why.isEmpty())
            return out;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        const bool ok = q.prepare(QString::fromLatin1(kList));
        const QString day = isoUtcText(dayStartMs);
        // One value goes to each of the three placeholders in kList.
        for (int i = 0; i < 3; ++i)
            q.addBindValue(day);
        if (!ok || !q.exec()) {
            why = serverWords(q.lastError());
            dropWhenLost();
            return out;
        }
        while (q.next())
            out.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(),
                        q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong()});
        return out;
    }

private:
    void dropWhenLost()
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery ping(db);
        // Only a failed ping closes the connection, so an error in the query itself keeps the
        // connection for the next call.
        if (!ping.exec(QStringLiteral("SELECT 1")))
            db.close();
    }

    const QString m_uri;
    QString m_name;
};

TicketDesk::TicketDesk(const QString& serverUri, QObject* parent)
    : QObject(parent), m_worker(new TicketDeskWorker(serverUri))
{
    // Registered so that a QList<TicketRow> can travel through queued connections between threads.
    qRegisterMetaType<QList<TicketRow>>();
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("lurn-tickets"));
    m_thread.start();
}

TicketDesk::~TicketDesk()
{
    // The connection is closed on its own thread.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TicketDesk::sell(int minutes, int validHours)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, w = m_worker, minutes, validHours] {
            QString why;
            const QString code = w->sell(minutes, validHours, why);
            // The second hop brings the result back to the desk's own thread, so sold and failed
            // are emitted there rather than on the worker's thread. An empty code counts as a
            // failure.
            QMetaObject::invokeMethod(
                this,
                [this, code, why] {
                    if (code.isEmpty())
                        emit failed(why);
                    else
                        emit sold(code);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TicketDesk::list(qint64 dayStartMs)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, w = m_worker, dayStartMs] {
            QString why;
            const QList<TicketRow> rows = w->list(dayStartMs, why);
            QMetaObject::invokeMethod(
                this,
                [this, rows, why] {
                    // An empty list with no reason is a success with no tickets.
                    if (!why.isEmpty())
                        emit failed(why);
                    else
                        emit listed(rows);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

int storedTicketValidityHours()
{
    constexpr int kDefault = 24;
    try {
        platform::SettingsStore store(QStringLiteral("Lurn"));
        const int hours = store.readInteger(QStringLiteral("Registro"),
                                            QStringLiteral("ValidezTickets"), kDefault);
        // 366 * 24 = 8784 hours, the length of a leap year; 0 or 9000 falls back to 24, and so
        // does a settings error.
        return hours >= 1 && hours <= 366 * 24 ? hours : kDefault;
    } catch (const platform::SettingsError&) {
        return kDefault;
    }
}

QString displayedCode(const QString& code)
{
    // A 10-character code becomes five characters, a dash and five more; a code of any other
    // length shows as it is.
    return code.size() == 10 ? code.left(5) + QLatin1Char('-') + code.mid(5) : code;
}
