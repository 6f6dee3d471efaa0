#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Where a ticket code typed at the login screen is checked and spent: the
// counter sold it for an amount of time, once. Answers later, on the event
// loop: the server behind it may be slow or away.
class TicketRedeemer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TicketRedeemer() override = default;

    // Redeems a code once; done(seconds or nothing, words for the customer).
    virtual void redeem(const QString& code,
                        std::function<void(std::optional<int> seconds, QString why)> done) = 0;
};
