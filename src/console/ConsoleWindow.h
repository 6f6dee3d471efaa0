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
class QAbstractItemView;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class RoomFilterModel;
class RoomTileView;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class RoomModel;
class RoomSource;
class TicketsDialog;

// "Sala": the counter's view of every station, live, as tiles or a table,
// and the commands it sends them (Iniciar, Añadir tiempo, Parar, Mensaje) —
// to one station or to several selected ones.
class ConsoleWindow final : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>; // ms since the epoch

    // serverUri: the Servidor setting; empty shows why nothing can be shown.
    explicit ConsoleWindow(const QString& serverUri, QWidget* parent = nullptr, Clock clock = {});
    ~ConsoleWindow() override;

    const RoomModel& model() const { return *m_model; }
    // The room as shown (filtered, sorted), for tests and the accessible tree.
    const RoomFilterModel& shown() const { return *m_filtered; }
    // The selected stations, in the room's order; the first of them, or empty.
    QStringList selectedStations() const;
    QString selectedStation() const;
    void selectStation(const QString& station);
    void selectStations(const QStringList& stations);
    // Tiles (the room at a glance) or the table.
    void showTiles(bool tiles);
    bool showingTiles() const;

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
    // What a double click on a station does: the action that fits its state.
    void actOn(const QString& station);
    // The console's own "Servidor" setting; a new address connects at once.
    void openServerSetting();
    void setServer(const QString& serverUri);
    // The tickets' window (sell one, today's list), opened once and shown again.
    TicketsDialog* openTickets();

private:
    void buildControls();
    // The rates the station reports, for the start dialogs.
    StationRates ratesOf(const QString& station) const;
    void applySnapshot(RoomSnapshotPtr snapshot);
    void showConnection(bool connected, const QString& why);
    void send(const RoomCommand& command);
    // Sends one command per station; asks first when any of them is out of
    // touch (the order would wait there unseen).
    void sendToAll(const QStringList& stations, const RoomCommand& command);
    void stopStations(const QStringList& stations);
    void updateActions();
    void charge(bool andFree);
    // After "Parar y cobrar": the charge, once the station's row says it stopped.
    void chargeIfStopped();
    void onCharged(const Payment& payment);
    void updateCounts();
    QAbstractItemView* currentView() const;

    Clock m_clock;
    QString m_serverUri;
    TicketsDialog* m_tickets = nullptr;
    RoomModel* m_model;
    RoomFilterModel* m_filtered;
    RoomSource* m_source = nullptr;
    QTimer* m_seconds;

    QLabel* m_connection;
    QToolButton* m_details;
    QString m_connectionWords;
    QString m_connectionDetail;
    QPushButton* m_serverButton;
    QStackedWidget* m_views;
    RoomTileView* m_tiles;
    QTableView* m_table;
    QToolButton* m_tilesButton;
    QToolButton* m_tableButton;
    QLineEdit* m_nameFilter;
    QCheckBox* m_attention;
    QList<QToolButton*> m_countButtons; // one per StationLook shown in the bar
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
    // The station whose stop the clerk chose to charge ("Parar y cobrar"),
    // and until when its stop is waited for (ms, the window's clock).
    QString m_chargeAfterStop;
    std::int64_t m_chargeAfterStopUntilMs = 0;
    QLabel* m_total;
    QLabel* m_problem;
    CommandLog* m_log;
};
