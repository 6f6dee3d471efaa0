#pragma once

#include "console/RoomCommand.h"
#include "console/RoomSnapshot.h"
#include "console/StartRules.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class CommandLog;
class PaymentDesk;
struct Payment;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class RoomModel;
class RoomSource;
class TicketsDialog;

// "Sala": the counter's view of every station, live, and the commands it
// sends them (Iniciar, Añadir tiempo, Parar, Mensaje).
class ConsoleWindow final : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>; // ms since the epoch

    // serverUri: the Servidor setting; empty shows why nothing can be shown.
    explicit ConsoleWindow(const QString& serverUri, QWidget* parent = nullptr, Clock clock = {});
    ~ConsoleWindow() override;

    const RoomModel& model() const { return *m_model; }
    // The station of the selected line, or empty.
    QString selectedStation() const;
    void selectStation(const QString& station);

    // How long a station may stay quiet before it shows "Sin conexión"; the
    // stations' heartbeat makes the default right, a test waits less.
    void setOfflineAfterMs(std::int64_t ms);
    // How long an order stays valid from the click; a test waits less than
    // the real minute.
    void setOrderValidityMs(std::int64_t ms);

    // What the buttons do, on the selected station.
    void startSelected();
    // An open session on the selected station: it counts up until a stop.
    void startOpenSelected();
    void addTimeSelected(int minutes);
    void addTypedTime();
    void stopSelected();
    void messageSelected();
    // The selected station's last session: "Cobrar" records its payment
    // (the charge dialog), "Liberar" sends it back to "Libre", and "Cobrar
    // y liberar" frees it once the payment is recorded.
    void chargeSelected();
    void freeSelected();
    void chargeAndFreeSelected();
    // The tickets' window (sell one, today's list), opened once and shown again.
    TicketsDialog* openTickets();

private:
    void buildControls();
    // The rates the station reports, for the start dialogs.
    StationRates ratesOf(const QString& station) const;
    void applySnapshot(RoomSnapshotPtr snapshot);
    void showConnection(bool connected, const QString& why);
    void send(const RoomCommand& command);
    void updateActions();
    void charge(bool andFree);
    void onCharged(const Payment& payment);

    Clock m_clock;
    QString m_serverUri;
    TicketsDialog* m_tickets = nullptr;
    RoomModel* m_model;
    RoomSource* m_source = nullptr;
    QTimer* m_seconds;

    QLabel* m_connection;
    QTableView* m_table;
    QPushButton* m_start;
    QPushButton* m_startOpen;
    QPushButton* m_add15;
    QPushButton* m_add30;
    QPushButton* m_add60;
    QLineEdit* m_addMinutes;
    QPushButton* m_add;
    QPushButton* m_stop;
    QPushButton* m_message;
    QPushButton* m_ticketsButton;
    QPushButton* m_charge;
    QPushButton* m_free;
    QPushButton* m_chargeAndFree;
    PaymentDesk* m_payments = nullptr;
    // Payments on their way whose station is to be freed once recorded.
    QStringList m_freeWhenCharged;
    QLabel* m_total;
    QLabel* m_problem;
    CommandLog* m_log;
};
