#pragma once

#include "service/Tickets.h"

#include <QHash>
#include <QThread>

#include <memory>

class TicketConnection;
class QTimer;

// Tickets redeemed on the café's server (lurn_redeem_ticket, schema version
// 5), over a connection of the station's own role, kept on a thread of its
// own: a server that stalls never holds the service's event loop, and an
// answer that does not come within the timeout is a refusal the customer can
// try again (the statement is cancelled, so the ticket is not spent).
class ServerTickets final : public TicketRedeemer
{
    Q_OBJECT
public:
    // uri: the records' server (Servidor); station: the station's name (Puesto).
    ServerTickets(const QString& uri, const QString& station, int timeoutMs = 8000);
    ~ServerTickets() override;
    ServerTickets(const ServerTickets&) = delete;
    ServerTickets& operator=(const ServerTickets&) = delete;

    void redeem(const QString& code,
                std::function<void(std::optional<int> seconds, QString why)> done) override;

private:
    struct Pending
    {
        std::function<void(std::optional<int>, QString)> done;
        QTimer* timeout = nullptr;
    };
    void finish(quint64 id, std::optional<int> seconds, const QString& why);

    QThread m_thread;
    TicketConnection* m_connection = nullptr; // lives on m_thread
    QString m_problem;                        // set when there is no server to ask
    const int m_timeoutMs;
    quint64 m_next = 0;
    QHash<quint64, Pending> m_pending;
};
