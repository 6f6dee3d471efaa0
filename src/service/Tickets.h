#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Tickets sold at the counter and typed at the login screen: the seat's paid
// time when no start came from the counter. Null where no tickets are sold.
class TicketRedeemer : public QObject
{
    Q_OBJECT
public:
    // Redeems a code once; done(seconds or nothing, words for the customer).
    virtual void redeem(const QString& code,
                        std::function<void(std::optional<int> seconds, QString why)> done) = 0;
};
