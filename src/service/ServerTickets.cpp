#include "service/ServerTickets.h"

#include "records/ServerAddress.h"
#include "remote/PgConnection.h"
#include "rules/TicketCode.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

namespace {

const char* const kRedeem = "SELECT lurn_redeem_ticket($1, $2)";

QString wrongCode()
{
    return QStringLiteral("El código no es válido, ya se usó o ha caducado.");
}

QString tooManyCodes()
{
    return QStringLiteral("Demasiados códigos incorrectos en este puesto: espere un minuto.");
}

QString notChecked()
{
    return QStringLiteral("No se pudo comprobar el código: inténtelo de nuevo");
}

} // namespace

// The connection and its requests, on the tickets' thread only.
class TicketConnection final : public QObject
{
public:
    TicketConnection(QByteArray conninfo, QString station)
        : m_conninfo(std::move(conninfo)), m_station(std::move(station))
    {
    }
    ~TicketConnection() override { drop(); }

    // The outcome for the calling thread: seconds, or words.
    struct Answer
    {
        std::optional<int> seconds;
        QString why;
    };

    // id: the request, for cancel(); nothing is asked for one already given
    // up on.
    Answer redeem(quint64 id, const QString& code)
    {
        // A connection the server dropped since the last code is made again once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!connectNow())
                return {std::nullopt, notChecked()};
            {
                std::lock_guard lock(m_cancelMutex);
                if (id <= m_givenUpTo)
                    return {std::nullopt, notChecked()};
                m_running = id;
            }
            const Outcome o = run(m_conn, kRedeem, {m_station.toUtf8(), code.toUtf8()});
            {
                std::lock_guard lock(m_cancelMutex);
                m_running = 0;
            }
            if (o.ok) {
                if (PQntuples(o.result.get()) != 1 || PQgetisnull(o.result.get(), 0, 0))
                    return {std::nullopt, wrongCode()};
                return {QByteArray(PQgetvalue(o.result.get(), 0, 0)).toInt(), QString()};
            }
            const char* state = PQresultErrorField(o.result.get(), PG_DIAG_SQLSTATE);
            if (qstrcmp(state, "54000") == 0)
                return {std::nullopt, tooManyCodes()};
            std::fprintf(stderr, "lurnd: tickets: %s\n", qPrintable(o.problem));
            if (!o.connectionLost)
                return {std::nullopt, notChecked()};
            drop();
        }
        return {std::nullopt, notChecked()};
    }

    // From any thread: the request id (and every one before it, answered or
    // given up on already) is given up on; its statement, when the server
    // runs it now, is cancelled. 0: whatever runs (the service's end).
    void cancel(quint64 id)
    {
        std::lock_guard lock(m_cancelMutex);
        m_givenUpTo = id == 0 ? std::numeric_limits<quint64>::max() : std::max(m_givenUpTo, id);
        if (m_cancel && m_running != 0 && (id == 0 || m_running == id)) {
            char why[256];
            PQcancel(m_cancel, why, int(sizeof why));
        }
    }

private:
    bool connectNow()
    {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            return true;
        drop();
        // Waits at most the address's connect_timeout, on this thread only.
        PGconn* conn = PQconnectdb(m_conninfo.constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::fprintf(stderr, "lurnd: tickets: %s\n",
                         qPrintable(describeConnectionFailure(
                             QString::fromUtf8(PQerrorMessage(conn)).simplified())));
            PQfinish(conn);
            return false;
        }
        m_conn = conn;
        std::lock_guard lock(m_cancelMutex);
        m_cancel = PQgetCancel(m_conn);
        return true;
    }

    void drop()
    {
        {
            std::lock_guard lock(m_cancelMutex);
            PQfreeCancel(m_cancel);
            m_cancel = nullptr;
        }
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
    }

    const QByteArray m_conninfo;
    const QString m_station;
    PGconn* m_conn = nullptr;
    std::mutex m_cancelMutex;
    PGcancel* m_cancel = nullptr;
    quint64 m_running = 0;   // the request whose statement the server runs
    quint64 m_givenUpTo = 0; // requests up to this one are not asked any more
};

ServerTickets::ServerTickets(const QString& uri, const QString& station, int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
    QString why;
    const std::optional<ServerAddress> address = parseServerAddress(uri, why);
    if (!address) {
        m_problem = why;
        return;
    }
    m_connection = new TicketConnection(connectionString(*address), station);
    m_connection->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("lurn-tickets"));
    m_thread.start();
}

ServerTickets::~ServerTickets()
{
    if (m_connection) {
        m_connection->cancel(0);
        m_thread.quit();
        m_thread.wait();
        delete m_connection;
    }
    // Codes not answered yet get no answer: the service is ending, and
    // whoever asked through it (the login screen's check) hears that it went.
}

void ServerTickets::redeem(const QString& typed,
                           std::function<void(std::optional<int> seconds, QString why)> done)
{
    const QString code = QString::fromStdString(ticketCodeFromTyped(typed.toStdString()));
    if (code.isEmpty() || !m_connection) {
        if (!m_problem.isEmpty())
            std::fprintf(stderr, "lurnd: tickets: %s\n", qPrintable(m_problem));
        // Told from the event loop, as an answer from the server would be.
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), why = code.isEmpty() ? wrongCode() : notChecked()] {
                done(std::nullopt, why);
            },
            Qt::QueuedConnection);
        return;
    }
    const quint64 id = ++m_next;
    Pending& p = m_pending[id];
    p.done = std::move(done);
    p.timeout = new QTimer(this);
    p.timeout->setSingleShot(true);
    connect(p.timeout, &QTimer::timeout, this, [this, id] {
        // The statement is cancelled, so that a late answer spends no ticket
        // the customer was told was refused.
        m_connection->cancel(id);
        finish(id, std::nullopt, notChecked());
    });
    p.timeout->start(m_timeoutMs);
    QMetaObject::invokeMethod(
        m_connection,
        [this, id, code, connection = m_connection] {
            const TicketConnection::Answer a = connection->redeem(id, code);
            QMetaObject::invokeMethod(
                this, [this, id, a] { finish(id, a.seconds, a.why); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ServerTickets::finish(quint64 id, std::optional<int> seconds, const QString& why)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // answered late, after its timeout
    const Pending p = *it;
    m_pending.erase(it);
    p.timeout->deleteLater();
    p.done(seconds, why);
}
