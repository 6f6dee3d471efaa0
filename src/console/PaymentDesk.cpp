/*
 * Records a counter payment on the server without blocking the caller. charge posts the work to a
 * worker that lives on the desk's own thread; the worker opens or reuses its database connection
 * and inserts the row. The outcome goes back to the desk's thread as charged or failed. The worker
 * keeps one named connection for its whole life and closes it when a ping after a failure shows it
 * is lost, so the next charge reconnects. The worker must be deleted on that thread before the
 * thread stops.
 */
#include "console/PaymentDesk.h"

#include "records/RecordStore.h"
#include "records/ServerAddress.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString serverWords(const QSqlError& error)
{
    // Uses the database's own words when it gave any, otherwise the driver's.
    const QString text = error.databaseText().simplified().isEmpty()
                             ? error.driverText().simplified()
                             : error.databaseText().simplified();
    if (error.nativeErrorCode() == QLatin1String("42P01"))
        return QCoreApplication::translate("PaymentDesk",
                                           "El servidor no tiene cobros (versión 5): ejecute "
                                           "otra vez la preparación del servidor. %1")
            .arg(text);
    if (error.nativeErrorCode() == QLatin1String("42501"))
        return QCoreApplication::translate("PaymentDesk",
                                           "El usuario de la caja no puede registrar cobros: %1")
            .arg(text);
    return QCoreApplication::translate("PaymentDesk", "Error del servidor: %1").arg(text);
}

} // namespace

// On the desk's thread only: Qt's connections belong to the thread that
// opened them.
class PaymentDeskWorker final : public QObject
{
public:
    explicit PaymentDeskWorker(QString uri) : m_uri(std::move(uri)) {}
    // An empty name means no connection was ever added. The temporary handle that database()
    // returns is gone before removeDatabase runs, so no handle is left on the removed connection.
    ~PaymentDeskWorker() override
    {
        if (m_name.isEmpty())
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Empty when recorded, or why not.
    QString charge(const Payment& p)
    {
        QString why = open();
        if (!why.isEmpty())
            return why;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // Who and when are the server's: the role logged in and its clock.
        const bool ok = q.prepare(QStringLiteral(
            "INSERT INTO payments (session_id, station, amount, session_cost, reason)"
            " VALUES (?::uuid, ?::text, ?::bigint, ?::bigint, nullif(?::text, ''))"));
        q.addBindValue(p.sessionId);
        q.addBindValue(p.station);
        q.addBindValue(qlonglong(p.amount));
        q.addBindValue(qlonglong(p.sessionCost));
        // Values are bound in placeholder order, and an empty reason reaches the table as NULL
        // through nullif.
        q.addBindValue(p.reason);
        if (!ok || !q.exec()) {
            why = serverWords(q.lastError());
            dropWhenLost();
        }
        return why;
    }

private:
    QString open()
    {
        if (!m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen())
            return {};
        QString why;
        const std::optional<ServerAddress> address = parseServerAddress(m_uri, why);
        if (!address)
            return why;
        // The name is made once and kept, so a reconnect after dropWhenLost reuses the same
        // registered connection instead of adding another.
        if (m_name.isEmpty())
            m_name = uniqueConnectionName("payments");
        QSqlDatabase db = QSqlDatabase::contains(m_name)
                              ? QSqlDatabase::database(m_name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(address->host);
        db.setDatabaseName(address->database);
        db.setUserName(address->user);
        db.setConnectOptions(connectOptions(*address));
        if (!db.open())
            return QCoreApplication::translate("PaymentDesk", "Sin conexión con el servidor: %1")
                .arg(db.lastError().text().simplified());
        return {};
    }

    void dropWhenLost()
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery ping(db);
        // When a statement fails on a live connection, the connection is kept. Only when even
        // SELECT 1 fails is it closed, so that the next open() reconnects.
        if (!ping.exec(QStringLiteral("SELECT 1")))
            db.close();
    }

    const QString m_uri;
    QString m_name;
};

PaymentDesk::PaymentDesk(const QString& serverUri, QObject* parent)
    : QObject(parent), m_worker(new PaymentDeskWorker(serverUri))
{
    // Lets Payment travel through queued connections to the desk's signals.
    qRegisterMetaType<Payment>();
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("lurn-payments"));
    m_thread.start();
}

// The delete blocks until the worker is gone on its own thread, which must still be running, so it
// has to come before quit and wait.
PaymentDesk::~PaymentDesk()
{
    // The connection is closed on its own thread.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void PaymentDesk::charge(const Payment& payment)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, w = m_worker, payment] {
            const QString why = w->charge(payment);
            // This hop back to the desk's thread means the signals are emitted from the thread the
            // desk lives in, not from the worker's.
            QMetaObject::invokeMethod(
                this,
                [this, payment, why] {
                    if (why.isEmpty())
                        emit charged(payment);
                    else
                        emit failed(payment, why);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
