#pragma once

#include "console/TicketDesk.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Tickets": the counter sells a code for some minutes of time, shows it big
// enough to read out or copy, and lists today's tickets, sold, used and
// lapsed.
class TicketsDialog final : public QDialog
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // ms since the epoch

    TicketsDialog(const QString& serverUri, int validHours, QWidget* parent = nullptr,
                  Clock clock = {});

    void sellOne();
    void refresh();

    // The code last sold, as shown; empty before any.
    QString shownCode() const;
    const QList<TicketRow>& rows() const { return m_rows; }

private:
    void showRows(const QList<TicketRow>& rows);
    void showProblem(const QString& why);

    Clock m_clock;
    int m_validHours;
    TicketDesk* m_desk;
    QSpinBox* m_minutes;
    QPushButton* m_sell;
    QLabel* m_code;
    QLabel* m_codeNote;
    QPushButton* m_copy;
    QLabel* m_problem;
    QLabel* m_totals;
    QTableWidget* m_table;
    QList<TicketRow> m_rows;
};

// A state's word in the list: Vendido, Usado, Caducado.
QString ticketStateText(const QString& state);
