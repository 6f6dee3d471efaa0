#pragma once

#include "console/ChargeRules.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

Q_DECLARE_METATYPE(Payment)

class PaymentDeskWorker;

// The counter's payments on the café's server (schema version 5): records
// one in `payments`, in the clerk's own role, on a connection and a thread of
// its own, so that a server that stalls never freezes the counter's window.
class PaymentDesk final : public QObject
{
    Q_OBJECT
public:
    explicit PaymentDesk(const QString& serverUri, QObject* parent = nullptr);
    ~PaymentDesk() override;
    PaymentDesk(const PaymentDesk&) = delete;
    PaymentDesk& operator=(const PaymentDesk&) = delete;

    void charge(const Payment& payment);

signals:
    void charged(const Payment& payment);
    // Why the payment was not recorded, in words for the clerk.
    void failed(const Payment& payment, const QString& why);

private:
    QThread m_thread;
    PaymentDeskWorker* m_worker = nullptr;
};
