/*
 * The counter's window for tickets. A spin box and a button sell one through a TicketDesk; the
 * code is then shown large with a note and a copy button, and a table lists today's tickets with
 * totals. The desk's replies come back as signals: sold shows the code and refreshes the list,
 * listed fills the table through showRows, and failed shows the reason through showProblem. The
 * injected clock decides both "today" for the list and the validity shown in the note.
 */
#include "console/TicketsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

namespace {

QString timeText(qint64 ms)
{
    // 0 means no time and gives an empty cell; any other value is shown in this computer's local
    // time.
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd/MM HH:mm"))
              : QString();
}

QString lengthText(int seconds)
{
    // Shows hours and minutes only: 5400 seconds give "1:30", and 90 seconds give "0:01".
    return QStringLiteral("%1:%2")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ticketStateText(const QString& state)
{
    if (state == QLatin1String("used"))
        return TicketsDialog::tr("Usado");
    if (state == QLatin1String("lapsed"))
        return TicketsDialog::tr("Caducado");
    // Any state other than used or lapsed, including an unknown one, reads as sold.
    return TicketsDialog::tr("Vendido");
}

TicketsDialog::TicketsDialog(const QString& serverUri, int validHours, QWidget* parent, Clock clock)
    : QDialog(parent), m_clock(std::move(clock)), m_validHours(validHours),
      m_desk(new TicketDesk(serverUri, this))
{
    // An empty clock falls back to the system time.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName(QStringLiteral("ticketsDialog"));
    setWindowTitle(tr("Tickets"));

    m_minutes = new QSpinBox;
    m_minutes->setObjectName(QStringLiteral("ticketMinutes"));
    m_minutes->setAccessibleName(tr("Minutos del ticket"));
    // At most 1439 minutes, which is 23:59.
    m_minutes->setRange(1, 1439);
    m_minutes->setValue(60);
    m_minutes->setSuffix(tr(" min"));
    auto* minutesLabel = new QLabel(tr("&Tiempo:"));
    minutesLabel->setBuddy(m_minutes);
    m_sell = new QPushButton(tr("&Vender ticket"));
    m_sell->setObjectName(QStringLiteral("sellTicketButton"));
    connect(m_sell, &QPushButton::clicked, this, &TicketsDialog::sellOne);

    m_code = new QLabel;
    m_code->setObjectName(QStringLiteral("ticketCode"));
    m_code->setAccessibleName(tr("Código del ticket"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setAlignment(Qt::AlignCenter);
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPointSizeF(big.pointSizeF() * 3);
    big.setBold(true);
    m_code->setFont(big);
    m_codeNote = new QLabel;
    m_codeNote->setObjectName(QStringLiteral("ticketNote"));
    m_codeNote->setAlignment(Qt::AlignCenter);
    m_codeNote->setWordWrap(true);
    m_copy = new QPushButton(tr("&Copiar código"));
    m_copy->setObjectName(QStringLiteral("copyTicketButton"));
    m_copy->setEnabled(false);
    connect(m_copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_code->text()); });

    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("ticketProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    m_totals = new QLabel;
    m_totals->setObjectName(QStringLiteral("ticketTotals"));

    m_table = new QTableWidget(0, 5);
    m_table->setObjectName(QStringLiteral("ticketTable"));
    m_table->setAccessibleName(tr("Tickets de hoy"));
    m_table->setHorizontalHeaderLabels(
        {tr("Vendido"), tr("Tiempo"), tr("Estado"), tr("Puesto"), tr("Caduca / usado")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto* refreshButton = new QPushButton(tr("&Actualizar"));
    refreshButton->setObjectName(QStringLiteral("refreshTicketsButton"));
    connect(refreshButton, &QPushButton::clicked, this, &TicketsDialog::refresh);

    auto* sellRow = new QHBoxLayout;
    sellRow->addWidget(minutesLabel);
    sellRow->addWidget(m_minutes);
    sellRow->addWidget(m_sell);
    sellRow->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_totals, 1);
    listRow->addWidget(refreshButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sellRow);
    layout->addWidget(m_code);
    layout->addWidget(m_codeNote);
    layout->addWidget(m_copy, 0, Qt::AlignCenter);
    layout->addWidget(m_problem);
    layout->addLayout(listRow);
    layout->addWidget(m_table, 1);
    resize(620, 520);

    connect(m_desk, &TicketDesk::sold, this, [this](const QString& code) {
        // The sale is over, so the button that sellOne disabled comes back.
        m_sell->setEnabled(true);
        m_code->setText(displayedCode(code));
        m_copy->setEnabled(true);
        // The expiry in the note is this computer's clock plus m_validHours at the moment the
        // reply arrives, not a time read from the server; with 24 hours it reads exactly one day
        // after the reply.
        m_codeNote->setText(
            tr("%1 de tiempo; escríbalo como contraseña en la pantalla de entrada de un puesto. "
               "Vale una vez, hasta %2.")
                .arg(lengthText(m_minutes->value() * 60),
                     timeText(m_clock() + qint64(m_validHours) * 3'600'000)));
        // The list is fetched again so that the new ticket appears in the table.
        refresh();
    });
    connect(m_desk, &TicketDesk::listed, this, &TicketsDialog::showRows);
    connect(m_desk, &TicketDesk::failed, this, &TicketsDialog::showProblem);
    // The table is filled as soon as the dialog opens, without waiting for a click.
    refresh();
}

void TicketsDialog::sellOne()
{
    m_problem->clear();
    // The button stays disabled until sold or failed comes back, so one click sends one sale.
    m_sell->setEnabled(false);
    m_desk->sell(m_minutes->value(), m_validHours);
}

void TicketsDialog::refresh()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock());
    // Midnight of the clock's date in local time; the server compares it against created_at,
    // used_at and expires_at.
    m_desk->list(QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch());
}

QString TicketsDialog::shownCode() const
{
    return m_code->text();
}

void TicketsDialog::showRows(const QList<TicketRow>& rows)
{
    m_rows = rows;
    // Setting the count drops rows beyond it and makes room for new ones; every cell is then
    // replaced.
    m_table->setRowCount(int(rows.size()));
    int sold = 0, used = 0, lapsed = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const TicketRow& r = rows[i];
        const QStringList cells{timeText(r.createdAtMs), lengthText(r.seconds),
                                ticketStateText(r.state), r.usedBy,
                                timeText(r.usedAtMs ? r.usedAtMs : r.expiresAtMs)};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(i, c, new QTableWidgetItem(cells[c]));
        // Each state adds 1 to its own count; a state outside the three adds to none, though the
        // table shows it as sold.
        used += r.state == QLatin1String("used");
        lapsed += r.state == QLatin1String("lapsed");
        sold += r.state == QLatin1String("sold");
    }
    m_totals->setText(
        tr("Hoy: %1 sin usar, %2 usados, %3 caducados").arg(sold).arg(used).arg(lapsed));
}

void TicketsDialog::showProblem(const QString& why)
{
    // Also reached when a list fails; the sale button is enabled either way.
    m_sell->setEnabled(true);
    m_problem->setText(why);
}
