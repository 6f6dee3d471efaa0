/*
 * Builds the console's order dialogs for one station: a timed start, an open-ended start and a
 * message to the customer. Each constructor fills the RoomCommand's kind and station. Each accept
 * fills in the rest and closes the dialog only when the input passes its checks. The timed start
 * can also turn a typed amount into hours and minutes at the chosen rate, overwriting the time
 * fields.
 */
#include "console/StartDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Connects to the dialogs' accept slot, which is virtual, so pressing OK runs each dialog's own
// validating accept rather than closing at once.
QDialogButtonBox* okCancel(QDialog* dialog, const QString& okText)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("StartDialog", "Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Empty until an accept refuses the input, then holds the reason.
QLabel* problemLabel()
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("problemLabel"));
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    return label;
}

} // namespace

StartDialog::StartDialog(const QString& station, StationRates rates, QWidget* parent)
    : QDialog(parent), m_rates(rates)
{
    setObjectName(QStringLiteral("startDialog"));
    setWindowTitle(tr("Iniciar %1").arg(station));
    m_command.kind = RoomCommand::Kind::Start;
    m_command.station = station;

    // field() starts every edit at "0", and hours and warning are then set, so the defaults are
    // one hour with a warning five minutes before the end.
    m_hours = field("hoursEdit", tr("Horas"));
    m_minutes = field("minutesEdit", tr("Minutos"));
    m_seconds = field("secondsEdit", tr("Segundos"));
    m_warn = field("warnEdit", tr("Aviso minutos antes"));
    m_hours->setText(QStringLiteral("1"));
    m_warn->setText(QStringLiteral("5"));
    const QLocale locale;
    m_rate1 = new QRadioButton(rateLabel(1, m_rates.rate1, locale, true));
    m_rate1->setObjectName(QStringLiteral("rate1Radio"));
    m_rate1->setChecked(true);
    m_rate2 = new QRadioButton(rateLabel(2, m_rates.rate2, locale, true));
    m_rate2->setObjectName(QStringLiteral("rate2Radio"));
    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("amountEdit"));
    m_amount->setAccessibleName(tr("Importe"));
    m_bought = new QLabel;
    m_bought->setObjectName(QStringLiteral("boughtLabel"));
    // textEdited fires only on the operator's typing, not on programmatic setText calls.
    connect(m_amount, &QLineEdit::textEdited, this, &StartDialog::amountChanged);
    // Rate 1's toggled signal fires whichever radio button the operator picks, so this one handler
    // covers both. The time is recomputed at the new rate only if an amount was typed.
    connect(m_rate1, &QRadioButton::toggled, this, [this] {
        if (!m_amount->text().isEmpty())
            amountChanged();
    });
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount);
    amountRow->addWidget(m_bought, 1);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_rate1);
    rateRow->addWidget(m_rate2);
    m_problem = problemLabel();

    auto* form = new QFormLayout;
    form->addRow(tr("Tarifa"), rateRow);
    // A label of its own: a row of several widgets gets no buddy by itself.
    auto* amountLabel = new QLabel(tr("Im&porte"));
    amountLabel->setBuddy(m_amount);
    form->addRow(amountLabel, amountRow);
    form->addRow(tr("&Horas"), m_hours);
    form->addRow(tr("&Minutos"), m_minutes);
    form->addRow(tr("&Segundos"), m_seconds);
    form->addRow(tr("&Aviso (minutos antes)"), m_warn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(okCancel(this, tr("Iniciar")));
    // The default hour is selected so typing replaces it.
    m_hours->setFocus();
    m_hours->selectAll();
}

void StartDialog::amountChanged()
{
    const QString text = m_amount->text().trimmed();
    if (text.isEmpty()) {
        m_bought->clear();
        return;
    }
    bool ok = false;
    // The amount is parsed in the user's locale as a whole number; minutesForAmount is only
    // consulted when that parse worked.
    const qlonglong amount = QLocale().toLongLong(text, &ok);
    const std::optional<std::int64_t> rate = m_rates.chosen(m_rate2->isChecked());
    const std::optional<std::int64_t> minutes = ok ? minutesForAmount(amount, rate) : std::nullopt;
    // Bad input is reported before a missing rate, so an unparseable or negative amount says so
    // even at a rate the station lacks.
    if (!ok || amount < 0) {
        m_bought->setText(tr("Importe no válido"));
        return;
    }
    // Without minutes, the time fields keep whatever they held.
    if (!minutes) {
        m_bought->setText(tr("El puesto no indica esta tarifa"));
        return;
    }
    // Example: 90 minutes gives hours 1, minutes 30, seconds 0. Clearing the amount later clears
    // only this label, not the time.
    m_bought->setText(tr("= %1").arg(minutesText(*minutes)));
    m_hours->setText(QString::number(*minutes / 60));
    m_minutes->setText(QString::number(*minutes % 60));
    m_seconds->setText(QStringLiteral("0"));
}

QLineEdit* StartDialog::field(const char* name, const QString& accessible)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessible);
    edit->setText(QStringLiteral("0"));
    return edit;
}

// Checks hours, minutes, seconds and warning in that order and stops at the first problem,
// focusing that edit. Values checked before a failing field are already written to the command,
// but any accept that succeeds has rewritten all four.
void StartDialog::accept()
{
    struct Field
    {
        QLineEdit* edit;
        FieldRange range;
        int RoomCommand::*member;
    };
    const Field fields[] = {
        {m_hours, kHoursRange, &RoomCommand::hours},
        {m_minutes, kMinutesRange, &RoomCommand::minutes},
        {m_seconds, kSecondsRange, &RoomCommand::seconds},
        {m_warn, kWarnRange, &RoomCommand::warnMinutes},
    };
    for (const Field& f : fields) {
        QString problem;
        const int value = checkCommandField(f.edit->text(), f.range, problem);
        if (!problem.isEmpty()) {
            m_problem->setText(QStringLiteral("%1: %2").arg(f.edit->accessibleName(), problem));
            f.edit->setFocus();
            f.edit->selectAll();
            return;
        }
        // Writes through a pointer to member, so one loop fills each RoomCommand field from its
        // own edit.
        m_command.*f.member = value;
    }
    // Each field may be in range while the total is zero, so this is checked separately.
    if (m_command.hours == 0 && m_command.minutes == 0 && m_command.seconds == 0) {
        m_problem->setText(tr("El tiempo no puede ser cero"));
        m_hours->setFocus();
        m_hours->selectAll();
        return;
    }
    // Total duration in seconds, computed in 64 bits. For example, 1 h 30 min 0 s gives 5400,
    // against which warningProblem judges the warning minutes.
    const QString warning =
        warningProblem(m_command.warnMinutes, std::int64_t(m_command.hours) * 3600 +
                                                  m_command.minutes * 60 + m_command.seconds);
    if (!warning.isEmpty()) {
        m_problem->setText(warning);
        m_warn->setFocus();
        m_warn->selectAll();
        return;
    }
    // The rate is read only now, so changing it before OK is what counts.
    m_command.secondRate = m_rate2->isChecked();
    QDialog::accept();
}

OpenStartDialog::OpenStartDialog(const QString& station, StationRates rates, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("openStartDialog"));
    setWindowTitle(tr("Iniciar sin límite %1").arg(station));
    m_command.kind = RoomCommand::Kind::StartOpen;
    m_command.station = station;
    const QLocale locale;
    auto* rate1 = new QRadioButton(rateLabel(1, rates.rate1, locale, true));
    rate1->setObjectName(QStringLiteral("rate1Radio"));
    rate1->setChecked(true);
    m_rate2 = new QRadioButton(rateLabel(2, rates.rate2, locale, true));
    m_rate2->setObjectName(QStringLiteral("rate2Radio"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("El tiempo cuenta hacia arriba hasta que se pare; se cobra "
                                    "el tiempo usado.")));
    layout->addWidget(rate1);
    layout->addWidget(m_rate2);
    layout->addWidget(okCancel(this, tr("Iniciar")));
    rate1->setFocus();
}

// The open start carries no times; only the chosen rate is added.
void OpenStartDialog::accept()
{
    m_command.secondRate = m_rate2->isChecked();
    QDialog::accept();
}

MessageDialog::MessageDialog(const QString& station, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("messageDialog"));
    setWindowTitle(tr("Mensaje a %1").arg(station));
    m_command.kind = RoomCommand::Kind::Message;
    m_command.station = station;
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("messageEdit"));
    m_text->setAccessibleName(tr("Mensaje"));
    m_text->setTabChangesFocus(true);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("countLabel"));
    auto* buttons = okCancel(this, tr("Enviar"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Counts the untrimmed text and enables OK only for 1 to kMessageMaxLength characters. Calling
    // it once right away disables OK on the empty start.
    const auto recount = [this, ok] {
        const int n = int(m_text->toPlainText().size());
        m_count->setText(QStringLiteral("%1 / %2").arg(n).arg(kMessageMaxLength));
        ok->setEnabled(n > 0 && n <= kMessageMaxLength);
    };
    connect(m_text, &QPlainTextEdit::textChanged, this, recount);
    recount();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Texto que verá el cliente:")));
    layout->addWidget(m_text);
    layout->addWidget(m_count);
    layout->addWidget(buttons);
    m_text->setFocus();
}

void MessageDialog::accept()
{
    // Text of only spaces passes the counter but is refused here, and the dialog stays open with
    // no message.
    const QString text = m_text->toPlainText().trimmed();
    if (text.isEmpty() || text.size() > kMessageMaxLength)
        return;
    m_command.message = text;
    QDialog::accept();
}
