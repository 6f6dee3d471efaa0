#pragma once

#include "console/RoomCommand.h"
#include "console/StartRules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

// "Iniciar" for one station: hours, minutes, seconds, the rate and the
// warning lead, checked as the main window checks its fields. The problem is
// said in the dialog itself, beside the field, which keeps the focus. An
// amount typed sets the time it buys at the chosen rate; the rates show with
// their amounts when the station reports them.
class StartDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit StartDialog(const QString& station, StationRates rates = {},
                         QWidget* parent = nullptr);

    // Valid once accepted.
    const RoomCommand& command() const { return m_command; }

    void accept() override;

private:
    QLineEdit* field(const char* name, const QString& accessible);
    // The amount typed, priced at the chosen rate, into the time fields.
    void amountChanged();

    RoomCommand m_command;
    StationRates m_rates;
    QLineEdit* m_amount;
    QLabel* m_bought;
    QLineEdit* m_hours;
    QLineEdit* m_minutes;
    QLineEdit* m_seconds;
    QLineEdit* m_warn;
    QRadioButton* m_rate1;
    QRadioButton* m_rate2;
    QLabel* m_problem;
};

// "Iniciar sin límite" for one station: an open session at the chosen rate,
// counting up until a stop.
class OpenStartDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit OpenStartDialog(const QString& station, StationRates rates = {},
                             QWidget* parent = nullptr);
    const RoomCommand& command() const { return m_command; }
    void accept() override;

private:
    RoomCommand m_command;
    QRadioButton* m_rate2;
};

// "Mensaje" for one station: a text of at most 500 characters.
class MessageDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit MessageDialog(const QString& station, QWidget* parent = nullptr);
    const RoomCommand& command() const { return m_command; }
    void accept() override;

private:
    RoomCommand m_command;
    class QPlainTextEdit* m_text;
    QLabel* m_count;
};
