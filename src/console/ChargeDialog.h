#pragma once

#include "console/ChargeRules.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

// "Cobrar" for one station's last session: the amount (its cost unless the
// clerk types another) and, for another amount, the reason. The rules are
// checkCharge()'s; the problem is said in the dialog, which keeps the focus.
class ChargeDialog final : public QDialog
{
    Q_OBJECT
public:
    // alreadyCharged: what earlier payments of the session came to, if any.
    // andFree: the dialog of "Cobrar y liberar" (its button says so).
    ChargeDialog(const QString& station, const QString& sessionId, std::int64_t sessionCost,
                 std::optional<std::int64_t> alreadyCharged, bool andFree,
                 QWidget* parent = nullptr);

    // Valid once accepted.
    const Payment& payment() const { return m_payment; }

    void accept() override;

private:
    void showReasonWanted();

    Payment m_payment;
    QLineEdit* m_amount;
    QLineEdit* m_reason;
    QLabel* m_reasonLabel;
    QLabel* m_problem;
};
