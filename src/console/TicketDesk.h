#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

// One ticket as the counter sees it (never its code, which the server keeps
// only as a hash).
struct TicketRow
{
    qint64 createdAtMs = 0;
    qint64 expiresAtMs = 0;
    int seconds = 0;
    QString state; // sold, used or lapsed (a sold one past its expiry)
    QString usedBy;
    qint64 usedAtMs = 0; // 0: not used
};
Q_DECLARE_METATYPE(QList<TicketRow>)

class TicketDeskWorker;

// The counter's tickets on the café's server (schema version 5): sells one
// (lurn_sell_ticket) and lists today's, on a connection and a thread of its
// own, so that a server that stalls never freezes the counter's windows.
class TicketDesk final : public QObject
{
    Q_OBJECT
public:
    explicit TicketDesk(const QString& serverUri, QObject* parent = nullptr);
    ~TicketDesk() override;
    TicketDesk(const TicketDesk&) = delete;
    TicketDesk& operator=(const TicketDesk&) = delete;

    // A ticket of so many minutes, valid for validHours from now.
    void sell(int minutes, int validHours);
    // The tickets sold, used or lapsed since dayStartMs (this computer's
    // midnight).
    void list(qint64 dayStartMs);

signals:
    void sold(const QString& code);
    void listed(const QList<TicketRow>& tickets);
    // Why a sale or the list failed, in Spanish.
    void failed(const QString& why);

private:
    QThread m_thread;
    TicketDeskWorker* m_worker = nullptr;
};

// How long a ticket sold here stays valid: Lurn.conf, [Registro]
// ValidezTickets, in hours (1 to a year); 24 when unset or out of range.
int storedTicketValidityHours();
// A code as the counter shows it: two groups of five, easier to read out and
// to type (the station ignores the dash).
QString displayedCode(const QString& code);
