/*
 * Builds the charge dialog for one station's session and turns what the clerk types into a
 * Payment. The constructor puts the station, session and cost in m_payment and lays out the cost,
 * any earlier charges, the amount and the reason. Each edit of the amount re-runs checkCharge() to
 * switch the reason field on or off. accept() runs the check again with the reason, shows the
 * problem and keeps the dialog open until the check yields an amount, which is then stored for
 * payment() to read.
 */
#include "console/ChargeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

ChargeDialog::ChargeDialog(const QString& station, const QString& sessionId,
                           std::int64_t sessionCost, std::optional<std::int64_t> alreadyCharged,
                           bool andFree, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("chargeDialog"));
    setWindowTitle(andFree ? tr("Cobrar y liberar %1").arg(station) : tr("Cobrar %1").arg(station));
    m_payment.station = station;
    m_payment.sessionId = sessionId;
    m_payment.sessionCost = sessionCost;

    const QLocale locale;
    auto* cost = new QLabel(locale.toString(qlonglong(sessionCost)));
    cost->setObjectName(QStringLiteral("costLabel"));
    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("amountEdit"));
    m_amount->setAccessibleName(tr("Importe"));
    // The cost as placeholder makes an empty field read as "the cost", which is what checkCharge()
    // charges for empty text.
    m_amount->setPlaceholderText(locale.toString(qlonglong(sessionCost)));
    m_reason = new QLineEdit;
    m_reason->setObjectName(QStringLiteral("reasonEdit"));
    m_reason->setAccessibleName(tr("Motivo"));
    // The field's limit equals the rule's limit, so typing alone cannot reach the too-long-reason
    // problem.
    m_reason->setMaxLength(kMaxChargeReasonLength);
    m_reasonLabel = new QLabel(tr("&Motivo:"));
    m_reasonLabel->setBuddy(m_reason);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Coste de la sesión:"), cost);
    // Shown only when earlier payments exist, in bold red, so a second charge of the same session
    // is noticed before it goes.
    if (alreadyCharged) {
        auto* before = new QLabel(
            tr("%1 (ya cobrado antes)").arg(locale.toString(qlonglong(*alreadyCharged))));
        before->setObjectName(QStringLiteral("chargedLabel"));
        before->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
        form->addRow(tr("Cobrado:"), before);
    }
    auto* amountLabel = new QLabel(tr("&Importe:"));
    amountLabel->setBuddy(m_amount);
    form->addRow(amountLabel, m_amount);
    form->addRow(m_reasonLabel, m_reason);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(andFree ? tr("Cobrar y liberar") : tr("Cobrar"));
    ok->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Re-checked on every keystroke, so the reason field follows the amount as it is typed.
    connect(m_amount, &QLineEdit::textChanged, this, &ChargeDialog::showReasonWanted);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // Run once after building, so the dialog opens with the right state: the empty amount means
    // the cost, and the reason starts disabled.
    showReasonWanted();
    // Wide enough for the reason and for a problem on two lines at most.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
    m_amount->setFocus();
}

void ChargeDialog::showReasonWanted()
{
    // The reason is asked for only when the amount is not the cost.
    const ChargeCheck check = checkCharge(m_amount->text(), m_payment.sessionCost, QString());
    // Also enabled while the amount itself is invalid. With a cost of 2000: "2000" or empty
    // disables it, "1500" needs a reason and enables it, and "abc" enables it through the problem.
    m_reason->setEnabled(check.needsReason || !check.problem.isEmpty());
    m_reasonLabel->setEnabled(m_reason->isEnabled());
}

void ChargeDialog::accept()
{
    // A reason left in a disabled field is not passed on, so it can neither block the charge nor
    // be stored.
    const ChargeCheck check = checkCharge(m_amount->text(), m_payment.sessionCost,
                                          m_reason->isEnabled() ? m_reason->text() : QString());
    if (!check.amount) {
        m_problem->setText(check.problem);
        // The dialog grows to show the whole problem.
        adjustSize();
        // With no amount, needsReason set means the amount passed and the reason failed (blank or
        // too long), so focus goes to the reason; otherwise the amount is at fault.
        QLineEdit* at = check.needsReason ? m_reason : m_amount;
        at->setFocus();
        at->selectAll();
        return;
    }
    m_payment.amount = *check.amount;
    // The reason is kept trimmed, and empty when the amount equals the cost.
    m_payment.reason = check.needsReason ? m_reason->text().trimmed() : QString();
    // m_payment is filled before the base accept, because handlers of accepted() read payment() at
    // once.
    QDialog::accept();
}
