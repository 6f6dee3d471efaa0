/*
 * Runs the room console window: a tile or table view of the stations over one filter model, a bar
 * with the view switch, name search and per-state counts, the order buttons, the command log and
 * the connection line. Data come in through RoomSource. applySnapshot() pushes each snapshot into
 * RoomModel, keeps the selection by station name, updates totals, counts and buttons, and may open
 * a pending charge. Orders go out through send() and sendToAll(), which ask before reaching
 * offline stations and log each order under the tag RoomSource returns. Charges go through
 * ChargeDialog and PaymentDesk, and a success may be followed by a Free order. Most actions return
 * early until setServer() has made a source.
 */
#include "console/ConsoleWindow.h"

#include "console/ChargeDialog.h"
#include "console/CommandLog.h"
#include "console/PaymentDesk.h"
#include "console/FlowLayout.h"
#include "console/RoomFilterModel.h"
#include "console/RoomModel.h"
#include "console/RoomOrder.h"
#include "console/RoomSource.h"
#include "console/RoomViews.h"
#include "console/ServerDialog.h"
#include "console/StartDialog.h"
#include "console/TicketDesk.h"
#include "console/TicketsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

// How long "Parar y cobrar" waits for the station's stop before it gives up.
constexpr std::int64_t kChargeAfterStopWithinMs = 60'000;

// The accessible name drops the mnemonic '&' and the ellipsis, so "&Parar…" reads "Parar". With
// autoDefault off, Enter in a line edit does not click the first button.
QPushButton* button(const QString& caption, const char* name, const QKeySequence& keys = {})
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QStringLiteral("…")));
    b->setAutoDefault(false);
    if (!keys.isEmpty()) {
        // A shortcut of its own: QAbstractButton::setShortcut() would replace
        // the Alt key of the caption's underlined letter.
        auto* shortcut = new QShortcut(keys, b);
        shortcut->setContext(Qt::WindowShortcut);
        // A QShortcut fires whether the button is enabled or not, so the check keeps a disabled
        // action from running.
        QObject::connect(shortcut, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
        // The tooltip shows the keys in the platform's own notation.
        b->setToolTip(keys.toString(QKeySequence::NativeText));
    }
    return b;
}

// The first line of a reason, and what follows it (the server's own words).
std::pair<QString, QString> splitDetail(const QString& why)
{
    // "Sin conexión\ndetail" gives {"Sin conexión", "detail"}; text without a newline gives an
    // empty second part.
    const qsizetype cut = why.indexOf(QLatin1Char('\n'));
    if (cut < 0)
        return {why, QString()};
    return {why.left(cut), why.mid(cut + 1)};
}

} // namespace

ConsoleWindow::ConsoleWindow(const QString& serverUri, QWidget* parent, Clock clock)
    : QWidget(parent, Qt::Window), m_clock(std::move(clock)), m_serverUri(serverUri.trimmed()),
      m_model(new RoomModel(this)), m_filtered(new RoomFilterModel(m_model, this)),
      m_seconds(new QTimer(this))
{
    // Every time reading in the window goes through m_clock, so a clock passed in drives ticks,
    // deadlines and snapshots alike.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName(QStringLiteral("consoleWindow"));
    setWindowTitle(tr("Sala"));
    // Closing hides the window rather than deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    // As large as the room wants, never larger than the screen it opens on:
    // the window resizes, and every control stays on screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    // For example, an available area of 1280×720 gives 1264×672, and 1920×1080 gives 1366×768.
    resize(std::min(1366, room.width() - 16), std::min(768, room.height() - 48));

    m_seconds->setInterval(1000);
    // Each second the model re-derives its timing from the clock and the counts refresh, even when
    // no snapshot arrives.
    connect(m_seconds, &QTimer::timeout, this, [this] {
        m_model->tick(m_clock());
        updateCounts();
    });
    m_seconds->start();
    // setServer() trims and stores the address again and makes the source; the constructor's own
    // assignment is overwritten.
    setServer(serverUri);
}

void ConsoleWindow::setServer(const QString& serverUri)
{
    // The old source goes first, so its signals stop reaching the window and the log before a new
    // one connects.
    delete m_source;
    m_source = nullptr;
    m_serverUri = serverUri.trimmed();
    // With no address there is no source, and updateActions() below disables the order buttons.
    if (m_serverUri.isEmpty()) {
        showConnection(false, tr("No hay servidor configurado: ponga la dirección del servidor "
                                 "PostgreSQL con el botón «Servidor…» de esta ventana."));
    } else {
        showConnection(false, tr("Conectando con el servidor…"));
        m_source = new RoomSource(m_serverUri, this);
        connect(m_source, &RoomSource::snapshotRead, this, &ConsoleWindow::applySnapshot);
        connect(m_source, &RoomSource::connectionChanged, this, &ConsoleWindow::showConnection);
        connect(m_source, &RoomSource::commandStored, m_log, &CommandLog::stored);
        connect(m_source, &RoomSource::commandFailed, m_log, &CommandLog::failed);
        connect(m_source, &RoomSource::commandAnswered, m_log, &CommandLog::answered);
        m_payments = new PaymentDesk(serverUri, this);
        connect(m_payments, &PaymentDesk::charged, this, &ConsoleWindow::onCharged);
        connect(m_payments, &PaymentDesk::failed, this,
                [this](const Payment& payment, const QString& why) {
                    // Dropping the session here means a failed charge never frees the station,
                    // even if a later charge of it succeeds.
                    m_freeWhenCharged.removeOne(payment.sessionId);
                    m_problem->setText(tr("No se ha cobrado %1: %2").arg(payment.station, why));
                });
        connect(m_source, &RoomSource::logRead, m_log, &CommandLog::setServerLog);
    }
    // The buttons follow whether a source now exists.
    updateActions();
}

void ConsoleWindow::openServerSetting()
{
    auto* dialog = new ServerDialog(m_serverUri, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The new address takes effect only on acceptance; the dialog deletes itself once closed.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { setServer(dialog->server()); });
    dialog->open();
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::buildControls()
{
    m_connection = new QLabel;
    m_connection->setObjectName(QStringLiteral("connectionLabel"));
    m_connection->setWordWrap(true);
    m_connection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The server's own words (often libpq's English) only when asked for.
    m_details = new QToolButton;
    m_details->setObjectName(QStringLiteral("detailsButton"));
    m_details->setText(tr("Detalles"));
    m_details->setCheckable(true);
    m_details->hide();
    // When checked, the detail shows on a second line; unchecking goes back to the first line
    // alone.
    connect(m_details, &QToolButton::toggled, this, [this](bool on) {
        m_connection->setText(
            on ? QStringLiteral("%1\n%2").arg(m_connectionWords, m_connectionDetail)
               : m_connectionWords);
    });

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("roomTable"));
    m_table->setAccessibleName(tr("Puestos"));
    m_table->setModel(m_filtered);
    m_table->setItemDelegate(new RowDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets one order go to several stations.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every line carries its state's colour; alternate greys would blur it.
    m_table->setAlternatingRowColors(false);
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->hide();
    // Fixed row heights and column widths: no measuring of 100 rows' text
    // every second.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 8 px.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A selected line would make the header's words bold and cut them.
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSortIndicator(RoomModel::Station, Qt::AscendingOrder);
    // The state's words take the width to spare, rather than a blank band.
    m_table->horizontalHeader()->setSectionResizeMode(RoomModel::State, QHeaderView::Stretch);
    // The width of a '0' is the unit for column widths and field widths below.
    const int w = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int widths[] = {14, 16, 14, 10, 11, 10, 14};
    QFont bold = m_table->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics header(bold);
    for (int c = 0; c < RoomModel::ColumnCount; ++c) {
        // Wide enough for the header's words in this language, with room for
        // the sort arrow.
        const QString words = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // For example, with w = 7 a column listed as 14 gets 98 px, unless the bold header words
        // plus 28 px need more.
        m_table->setColumnWidth(c,
                                std::max(widths[c] * w, header.horizontalAdvance(words) + 4 * w));
    }

    m_tiles = new RoomTileView;
    m_tiles->setAccessibleName(tr("Puestos"));
    // Both views share m_filtered, so a name or state filter applies to both.
    m_tiles->setModel(m_filtered);

    m_views = new QStackedWidget;
    m_views->addWidget(m_tiles);
    m_views->addWidget(m_table);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_tiles), static_cast<QAbstractItemView*>(m_table)}) {
        // Each view's selection model is taken after setModel(), which replaces it.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ConsoleWindow::updateActions);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { actOn(m_filtered->stationAt(index.row())); });
    }
    // A reset empties the selection, so the buttons are updated with it.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConsoleWindow::updateActions);

    // The switch, the filter, the order and the count per state.
    m_tilesButton = new QToolButton;
    m_tilesButton->setObjectName(QStringLiteral("tilesButton"));
    m_tilesButton->setText(tr("M&osaico"));
    m_tableButton = new QToolButton;
    m_tableButton->setObjectName(QStringLiteral("tableButton"));
    m_tableButton->setText(tr("Ta&bla"));
    // A QButtonGroup is exclusive by default, so only one of the two switches stays checked.
    auto* viewGroup = new QButtonGroup(this);
    for (QToolButton* b : {m_tilesButton, m_tableButton}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        viewGroup->addButton(b);
    }
    m_tilesButton->setChecked(true);
    connect(m_tilesButton, &QToolButton::clicked, this, [this] { showTiles(true); });
    connect(m_tableButton, &QToolButton::clicked, this, [this] { showTiles(false); });

    m_nameFilter = new QLineEdit;
    m_nameFilter->setObjectName(QStringLiteral("nameFilter"));
    m_nameFilter->setPlaceholderText(tr("Buscar puesto"));
    m_nameFilter->setAccessibleName(tr("Buscar puesto"));
    m_nameFilter->setClearButtonEnabled(true);
    m_nameFilter->setMaximumWidth(14 * w);
    // The filter follows each keystroke.
    connect(m_nameFilter, &QLineEdit::textChanged, m_filtered, &RoomFilterModel::setNameFilter);
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        m_nameFilter->setFocus(Qt::ShortcutFocusReason);
        m_nameFilter->selectAll();
    });

    m_attention = new QCheckBox(tr("Lo que requiere &atención primero"));
    m_attention->setObjectName(QStringLiteral("attentionFirst"));
    connect(m_attention, &QCheckBox::toggled, m_filtered, &RoomFilterModel::setAttentionFirst);

    auto* bar = new QWidget;
    auto* barLayout = new FlowLayout(bar);
    barLayout->addWidget(m_tilesButton);
    barLayout->addWidget(m_tableButton);
    barLayout->addGap(12);
    barLayout->addWidget(m_nameFilter);
    barLayout->addWidget(m_attention);
    barLayout->addGap(12);
    for (StationLook look : {StationLook::Idle, StationLook::Running, StationLook::Warning,
                             StationLook::Ended, StationLook::Stopped, StationLook::Offline}) {
        auto* count = new QToolButton;
        count->setObjectName(QStringLiteral("count%1").arg(int(look)));
        count->setCheckable(true);
        count->setProperty("look", int(look));
        const QColor colour = RoomModel::lookColour(look);
        count->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: black;"
                                            " border: 1px solid %2; padding: 2px 6px; }"
                                            " QToolButton:checked { border: 2px solid black; }")
                                 .arg(colour.name(), colour.darker(150).name()));
        count->setToolTip(tr("Mostrar solo los puestos en este estado"));
        // The count buttons act like radio buttons that may all be off: checking one unchecks the
        // others, and unchecking clears the filter only if it still holds this button's state.
        connect(count, &QToolButton::toggled, this, [this, count, look](bool on) {
            if (on) {
                for (QToolButton* other : std::as_const(m_countButtons))
                    if (other != count)
                        other->setChecked(false);
                m_filtered->setLookFilter(look);
            } else if (m_filtered->filter().look == look) {
                m_filtered->setLookFilter(std::nullopt);
            }
        });
        m_countButtons << count;
        barLayout->addWidget(count);
    }
    // Filled before any snapshot, so the buttons show zero counts from the start.
    updateCounts();

    m_start = button(tr("&Iniciar…"), "startButton", QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_start, &QPushButton::clicked, this, &ConsoleWindow::startSelected);
    m_startOpen = button(tr("Iniciar &sin límite…"), "startOpenButton");
    connect(m_startOpen, &QPushButton::clicked, this, &ConsoleWindow::startOpenSelected);
    m_add15 = button(tr("+&15 min"), "add15Button");
    connect(m_add15, &QPushButton::clicked, this, [this] { addTimeSelected(15); });
    m_add30 = button(tr("+&30 min"), "add30Button");
    connect(m_add30, &QPushButton::clicked, this, [this] { addTimeSelected(30); });
    m_add60 = button(tr("+&60 min"), "add60Button");
    connect(m_add60, &QPushButton::clicked, this, [this] { addTimeSelected(60); });
    m_addMinutes = new QLineEdit;
    m_addMinutes->setObjectName(QStringLiteral("addMinutesEdit"));
    m_addMinutes->setAccessibleName(tr("Minutos a añadir"));
    m_addMinutes->setPlaceholderText(tr("minutos"));
    m_addMinutes->setMaximumWidth(8 * w);
    // Enter in the minutes field does what the button does.
    connect(m_addMinutes, &QLineEdit::returnPressed, this, &ConsoleWindow::addTypedTime);
    m_add = button(tr("Añadir &tiempo"), "addButton");
    connect(m_add, &QPushButton::clicked, this, &ConsoleWindow::addTypedTime);
    // Ctrl+T goes to the number, where Enter sends it.
    auto* addKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(addKey, &QShortcut::activated, this, [this] {
        m_addMinutes->setFocus(Qt::ShortcutFocusReason);
        m_addMinutes->selectAll();
    });
    m_stop = button(tr("&Parar…"), "stopButton", QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(m_stop, &QPushButton::clicked, this, &ConsoleWindow::stopSelected);
    m_message = button(tr("&Mensaje…"), "messageButton", QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(m_message, &QPushButton::clicked, this, &ConsoleWindow::messageSelected);
    m_charge = button(tr("Co&brar…"), "chargeButton");
    connect(m_charge, &QPushButton::clicked, this, &ConsoleWindow::chargeSelected);
    m_free = button(tr("&Liberar"), "freeButton");
    connect(m_free, &QPushButton::clicked, this, &ConsoleWindow::freeSelected);
    m_chargeAndFree = button(tr("Cobrar &y liberar…"), "chargeAndFreeButton");
    connect(m_chargeAndFree, &QPushButton::clicked, this, &ConsoleWindow::chargeAndFreeSelected);
    m_ticketsButton = button(tr("Tic&kets…"), "ticketsButton");
    connect(m_ticketsButton, &QPushButton::clicked, this, &ConsoleWindow::openTickets);
    m_serverButton = button(tr("Ser&vidor…"), "serverButton");
    connect(m_serverButton, &QPushButton::clicked, this, &ConsoleWindow::openServerSetting);
    // On either view, Enter starts and Delete stops the selected stations.
    for (QWidget* view : {static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_tiles)}) {
        // WidgetShortcut limits these keys to the view that has focus, so Enter or Delete typed in
        // a line edit does not start or stop stations.
        auto* enterKey =
            new QShortcut(QKeySequence(Qt::Key_Return), view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enterKey, &QShortcut::activated, this, &ConsoleWindow::startSelected);
        auto* deleteKey =
            new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(deleteKey, &QShortcut::activated, this, &ConsoleWindow::stopSelected);
    }

    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_log = new CommandLog;

    auto* actionsBox = new QWidget;
    auto* actions = new FlowLayout(actionsBox);
    actions->addWidget(m_start);
    actions->addWidget(m_startOpen);
    actions->addGap(12);
    actions->addWidget(m_add15);
    actions->addWidget(m_add30);
    actions->addWidget(m_add60);
    actions->addWidget(m_addMinutes);
    actions->addWidget(m_add);
    actions->addGap(12);
    actions->addWidget(m_stop);
    actions->addWidget(m_message);
    actions->addGap(12);
    actions->addWidget(m_chargeAndFree);
    actions->addWidget(m_charge);
    actions->addWidget(m_free);
    actions->addGap(12);
    actions->addWidget(m_ticketsButton);
    actions->addWidget(m_serverButton);
    actions->addGap(12);
    actions->addWidget(m_total);

    // The log under the room, as low as the room needs it: the tiles take
    // the window's whole width, and the clerk may drag the line between.
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_views);
    auto* logBox = new QWidget;
    // Its title beside it: the room's height goes to the tiles.
    auto* logLayout = new QHBoxLayout(logBox);
    logLayout->setContentsMargins(0, 0, 0, 0);
    auto* logTitle = new QLabel(tr("Órdenes de hoy"));
    logTitle->setBuddy(m_log);
    logLayout->addWidget(logTitle, 0, Qt::AlignTop);
    logLayout->addWidget(m_log, 1);
    split->addWidget(logBox);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // The views start at 600 px and the log at 70 px; the stretch factors give any extra height to
    // the views.
    split->setSizes({600, 70});
    // Neither pane can be dragged down to nothing.
    split->setChildrenCollapsible(false);

    auto* connectionLine = new QHBoxLayout;
    connectionLine->addWidget(m_connection, 1);
    connectionLine->addWidget(m_details);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(connectionLine);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addWidget(m_problem);
    layout->addWidget(actionsBox);

    // Tab goes from the views through the action buttons in the order they are laid out.
    setTabOrder(m_tiles, m_table);
    setTabOrder(m_table, m_start);
    setTabOrder(m_start, m_startOpen);
    setTabOrder(m_startOpen, m_add15);
    setTabOrder(m_add15, m_add30);
    setTabOrder(m_add30, m_add60);
    setTabOrder(m_add60, m_addMinutes);
    setTabOrder(m_addMinutes, m_add);
    setTabOrder(m_add, m_stop);
    setTabOrder(m_stop, m_message);
    setTabOrder(m_message, m_chargeAndFree);
    setTabOrder(m_chargeAndFree, m_charge);
    setTabOrder(m_charge, m_free);
    setTabOrder(m_free, m_ticketsButton);
    // The tiles are shown first, so they take the first focus.
    m_tiles->setFocus();
}

QAbstractItemView* ConsoleWindow::currentView() const
{
    return m_views->currentWidget() == m_table ? static_cast<QAbstractItemView*>(m_table)
                                               : static_cast<QAbstractItemView*>(m_tiles);
}

bool ConsoleWindow::showingTiles() const
{
    return m_views->currentWidget() == m_tiles;
}

void ConsoleWindow::showTiles(bool tiles)
{
    // Nothing happens when that view already shows.
    if (tiles == showingTiles())
        return;
    // The selection goes along to the other view.
    const QStringList selected = selectedStations();
    m_views->setCurrentWidget(tiles ? static_cast<QWidget*>(m_tiles) : m_table);
    (tiles ? m_tilesButton : m_tableButton)->setChecked(true);
    // Each view has its own selection model, so the selection is carried across by station name.
    selectStations(selected);
    currentView()->setFocus();
}

QStringList ConsoleWindow::selectedStations() const
{
    // The highlighted lines, not the view's current cell: the view puts its
    // current cell on the first line by itself, and an order must go only to
    // stations the operator has picked.
    QList<int> rows;
    // selectedIndexes() gives one index per selected cell, hence the de-duplication by row;
    // sorting sends orders in the order shown.
    for (const QModelIndex& index : currentView()->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (int row : rows)
        if (const QString station = m_filtered->stationAt(row); !station.isEmpty())
            out << station;
    return out;
}

QString ConsoleWindow::selectedStation() const
{
    const QStringList all = selectedStations();
    // The first selected station in the order shown, or empty with no selection.
    return all.isEmpty() ? QString() : all.first();
}

void ConsoleWindow::selectStation(const QString& station)
{
    selectStations({station});
}

void ConsoleWindow::selectStations(const QStringList& stations)
{
    QAbstractItemView* view = currentView();
    QItemSelection selection;
    for (const QString& station : stations) {
        const int row = m_filtered->rowOf(station);
        // A station hidden by the filter or unknown is skipped; a found one is selected across all
        // columns.
        if (row >= 0)
            selection.select(m_filtered->index(row, 0),
                             m_filtered->index(row, RoomModel::ColumnCount - 1));
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current index moves to the first selected row without changing the selection, so the
    // keyboard carries on from there.
    if (!selection.isEmpty())
        view->selectionModel()->setCurrentIndex(selection.first().topLeft(),
                                                QItemSelectionModel::NoUpdate);
}

void ConsoleWindow::setOfflineAfterMs(std::int64_t ms)
{
    m_model->setOfflineAfterMs(ms);
}

void ConsoleWindow::setOrderValidityMs(std::int64_t ms)
{
    // Only the current source gets the value.
    if (m_source)
        m_source->setOrderValidityMs(ms);
}

void ConsoleWindow::applySnapshot(RoomSnapshotPtr snapshot)
{
    // The selection follows the stations, not the line numbers, when
    // stations come or go.
    const QStringList selected = selectedStations();
    const int before = m_model->rowCount();
    m_model->setSnapshot(std::move(snapshot), m_clock());
    // Only a change in the number of rows re-selects by name; with the count unchanged, the view
    // keeps its selection by row.
    if (m_model->rowCount() != before && !selected.isEmpty())
        selectStations(selected);
    // Run after the model holds the new states, so a station now shown as stopped can trigger the
    // pending charge.
    chargeIfStopped();
    const QString total = QLocale().toString(qlonglong(m_model->takingsTotal()));
    const QStringList doubtful = m_model->doubtfulStations();
    // Three texts: charged and still to charge when the model knows today's charges; otherwise the
    // takings total, marked when some stations' data are doubtful.
    if (const std::optional<std::int64_t> charged = m_model->chargedToday()) {
        // What was charged, and what the stations over wait to be charged.
        m_total->setText(tr("Caja de hoy: %1 · por cobrar: %2")
                             .arg(QLocale().toString(qlonglong(*charged)),
                                  QLocale().toString(qlonglong(m_model->stillToCharge()))));
        m_total->setToolTip(tr("Cobrado hoy en la caja; por cobrar: puestos con el tiempo "
                               "agotado o parados aún sin cobrar"));
    } else if (doubtful.isEmpty()) {
        m_total->setText(tr("Caja de hoy: %1").arg(total));
        m_total->setToolTip({});
    } else {
        // What a station wrote out of range is never added as if sound.
        m_total->setText(tr("Caja de hoy: %1, sin datos dudosos").arg(total));
        m_total->setToolTip(tr("Datos dudosos de: %1").arg(doubtful.join(QStringLiteral(", "))));
    }
    updateCounts();
    updateActions();
}

void ConsoleWindow::updateCounts()
{
    // Counted over the whole model, not the filtered one, so the counts ignore the search and the
    // state filter.
    LookCounts counts{};
    for (int row = 0; row < m_model->rowCount(); ++row)
        ++counts[std::size_t(m_model->lookAt(row))];
    for (QToolButton* b : std::as_const(m_countButtons)) {
        const auto look = StationLook(b->property("look").toInt());
        const QString text =
            QStringLiteral("%1 %2").arg(lookWords(look)).arg(counts[std::size_t(look)]);
        // Text and accessible name change only when the count does, not every second.
        if (b->text() != text) {
            b->setText(text);
            b->setAccessibleName(text);
        }
    }
}

void ConsoleWindow::showConnection(bool connected, const QString& why)
{
    if (connected) {
        m_connectionWords = tr("Conectado con el servidor.");
        m_connection->setText(m_connectionWords);
        m_connection->setStyleSheet({});
        m_connectionDetail.clear();
    } else {
        // "No se pudo conectar\nreason" shows the first part, and the second part stays behind the
        // Detalles button and the tooltip.
        std::tie(m_connectionWords, m_connectionDetail) = splitDetail(why);
        m_connection->setText(
            m_details->isChecked() && !m_connectionDetail.isEmpty()
                ? QStringLiteral("%1\n%2").arg(m_connectionWords, m_connectionDetail)
                : m_connectionWords);
        m_connection->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    }
    m_connection->setAccessibleName(m_connectionWords);
    m_connection->setToolTip(m_connectionDetail);
    // The Detalles button appears only when there is a detail to show.
    m_details->setVisible(!m_connectionDetail.isEmpty());
}

void ConsoleWindow::updateActions()
{
    // Orders need both a source and at least one selected station.
    const bool any = m_source && !selectedStations().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_startOpen),
                       static_cast<QWidget*>(m_add15), static_cast<QWidget*>(m_add30),
                       static_cast<QWidget*>(m_add60), static_cast<QWidget*>(m_add),
                       static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_message),
                       static_cast<QWidget*>(m_addMinutes)})
        w->setEnabled(any);
    // A session is started station by station: each has its own dialog.
    m_start->setEnabled(any && selectedStations().size() == 1);
    m_startOpen->setEnabled(any && selectedStations().size() == 1);
    m_ticketsButton->setEnabled(m_source != nullptr);
    m_free->setEnabled(any);
    // Only a station with a session has something to charge.
    const int row = m_model->rowOf(selectedStation());
    const StationRow* station = any ? m_model->stationAt(row) : nullptr;
    const bool chargeable = station && !station->sessionId.isEmpty() && station->cost;
    m_charge->setEnabled(chargeable);
    m_chargeAndFree->setEnabled(chargeable);
}

void ConsoleWindow::send(const RoomCommand& command)
{
    if (!m_source)
        return;
    // A new order clears the previous problem message.
    m_problem->clear();
    // The tag ties the log line to the source's later stored, failed and answered signals.
    const int tag = m_source->issue(command);
    m_log->sent(tag, describe(command));
}

void ConsoleWindow::sendToAll(const QStringList& stations, const RoomCommand& command)
{
    if (stations.isEmpty() || !m_source)
        return;
    QStringList away;
    for (const QString& station : stations) {
        // Only stations the model knows and shows as offline count as away; unknown names do not.
        const int row = m_model->rowOf(station);
        if (row >= 0 && m_model->lookAt(row) == StationLook::Offline)
            away << station;
    }
    // The lambda holds its own copies of the stations and the command, so it still works when the
    // question is answered later.
    const auto go = [this, stations, command] {
        for (const QString& station : stations) {
            // Each station gets its own command, and so its own tag and log line.
            RoomCommand one = command;
            one.station = station;
            send(one);
        }
    };
    if (away.isEmpty()) {
        go();
        return;
    }
    // The station has not written for a while: the order would wait there
    // unseen until it expires. The clerk decides.
    auto* box = new QMessageBox(QMessageBox::Question, tr("Sin conexión"),
                                tr("Sin conexión con %1: el puesto no ha dado señales "
                                   "desde hace más de %2 s (apagado, sin red o sin Lurn). "
                                   "La orden esperará hasta un minuto a que vuelva.\n\n"
                                   "¿Enviarla igualmente?")
                                    .arg(away.join(QStringLiteral(", ")))
                                    .arg(kOfflineAfterMs / 1000),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("offlineQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No is the default, so a stray Enter does not send.
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(tr("&Enviar"));
    box->button(QMessageBox::No)->setText(tr("&No enviar"));
    // Only Yes sends; closing the box sends nothing.
    connect(box, &QMessageBox::finished, this, [go](int result) {
        if (result == QMessageBox::Yes)
            go();
    });
    box->open();
}

void ConsoleWindow::startSelected()
{
    const QStringList stations = selectedStations();
    if (stations.size() != 1 || !m_source)
        return;
    // The start dialog gets the station's two rates from its row.
    auto* dialog = new StartDialog(stations.first(), ratesOf(stations.first()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { sendToAll({dialog->command().station}, dialog->command()); });
    dialog->open();
}

void ConsoleWindow::startOpenSelected()
{
    const QString station = selectedStation();
    if (station.isEmpty() || !m_source)
        return;
    auto* dialog = new OpenStartDialog(station, ratesOf(station), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { sendToAll({dialog->command().station}, dialog->command()); });
    dialog->open();
}

StationRates ConsoleWindow::ratesOf(const QString& station) const
{
    const StationRow* row = m_model->stationAt(m_model->rowOf(station));
    // An unknown station gets default rates.
    return row ? StationRates{row->rate1, row->rate2} : StationRates{};
}

void ConsoleWindow::addTimeSelected(int minutes)
{
    RoomCommand command;
    command.kind = RoomCommand::Kind::AddTime;
    command.addMinutes = minutes;
    sendToAll(selectedStations(), command);
}

void ConsoleWindow::addTypedTime()
{
    QString problem;
    // checkCommandField() applies kAddMinutesRange; a 0 that passes it is still refused below.
    const int minutes = checkCommandField(m_addMinutes->text(), kAddMinutesRange, problem);
    if (problem.isEmpty() && minutes == 0)
        problem = tr("Fuera de rango");
    if (!problem.isEmpty()) {
        m_problem->setText(tr("Minutos a añadir: %1").arg(problem));
        m_addMinutes->setFocus();
        m_addMinutes->selectAll();
        return;
    }
    addTimeSelected(minutes);
    // The field is cleared only once the minutes have gone out.
    m_addMinutes->clear();
}

void ConsoleWindow::stopSelected()
{
    stopStations(selectedStations());
}

void ConsoleWindow::stopStations(const QStringList& stations)
{
    if (stations.isEmpty() || !m_source)
        return;
    // A stop ends a paying customer's session: the clerk sees whose, how long
    // and how much before it goes.
    const std::int64_t now = m_model->serverNowMs();
    QStringList lines;
    for (const QString& station : stations) {
        const StationRow* row = m_model->stationAt(m_model->rowOf(station));
        // A station the model does not know is listed by its name alone.
        lines << (row ? stopLine(*row, m_model->lookAt(m_model->rowOf(station)), now) : station);
    }
    const QString question =
        stations.size() == 1 ? tr("¿Parar la sesión de este puesto?")
                             : tr("¿Parar las sesiones de estos %1 puestos?").arg(stations.size());
    auto* box = new QMessageBox(QMessageBox::Question, tr("Parar"),
                                question + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("stopQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(tr("&Parar"));
    box->button(QMessageBox::No)->setText(tr("&No parar"));
    // The usual end of a session paid when the customer leaves: the stop,
    // then its charge once the station says it stopped.
    QPushButton* stopAndCharge = nullptr;
    // "Parar y cobrar" is offered only for a single station and only when a payment desk exists.
    if (stations.size() == 1 && m_payments) {
        stopAndCharge = box->addButton(tr("Parar y &cobrar"), QMessageBox::AcceptRole);
        stopAndCharge->setObjectName(QStringLiteral("stopAndChargeButton"));
    }
    connect(box, &QMessageBox::finished, this, [this, box, stations, stopAndCharge](int result) {
        // An added AcceptRole button does not finish with Yes, so the clicked button is what tells
        // it apart.
        const bool charge = stopAndCharge && box->clickedButton() == stopAndCharge;
        if (result != QMessageBox::Yes && !charge)
            return;
        RoomCommand command;
        command.kind = RoomCommand::Kind::Stop;
        if (charge) {
            // The station and deadline are set before sending, so the snapshot that shows the stop
            // finds them. With the clock at 1 000 000 ms, the wait ends at 1 060 000 ms.
            m_chargeAfterStop = stations.first();
            m_chargeAfterStopUntilMs = m_clock() + kChargeAfterStopWithinMs;
        }
        sendToAll(stations, command);
    });
    box->open();
}

void ConsoleWindow::messageSelected()
{
    const QStringList stations = selectedStations();
    if (stations.isEmpty() || !m_source)
        return;
    // One message dialog for all selected stations, with their names joined.
    auto* dialog = new MessageDialog(stations.join(QStringLiteral(", ")), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, stations] { sendToAll(stations, dialog->command()); });
    dialog->open();
}

void ConsoleWindow::actOn(const QString& station)
{
    const int row = m_model->rowOf(station);
    if (row < 0)
        return;
    selectStation(station);
    const StationRow* line = m_model->stationAt(row);
    switch (m_model->lookAt(row)) {
    case StationLook::Idle:
    // A lapsed station is treated as idle: a double click starts it.
    case StationLook::Lapsed:
        startSelected();
        return;
    case StationLook::Running:
    case StationLook::Warning:
    case StationLook::Waiting:
        // An open session ends with its stop and charge: the stop's question.
        if (line && line->openEnded) {
            stopSelected();
            return;
        }
        // More time: the minutes' field, where Enter sends them. Once the
        // click is over: the view takes the focus back while it handles it.
        QTimer::singleShot(0, m_addMinutes, [edit = m_addMinutes] {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
        });
        return;
    case StationLook::Ended:
    case StationLook::Stopped:
        // Its session is over: the usual end, charged and free again.
        chargeAndFreeSelected();
        return;
    case StationLook::Offline:
    // A double click does nothing on offline or unknown stations.
    case StationLook::Unknown:
        return;
    }
}

TicketsDialog* ConsoleWindow::openTickets()
{
    // The tickets dialog is made once and reused; later opens refresh it.
    if (!m_tickets)
        m_tickets = new TicketsDialog(m_serverUri, storedTicketValidityHours(), this,
                                      [this] { return m_clock(); });
    else
        m_tickets->refresh();
    m_tickets->show();
    m_tickets->raise();
    m_tickets->activateWindow();
    return m_tickets;
}

void ConsoleWindow::chargeIfStopped()
{
    if (m_chargeAfterStop.isEmpty())
        return;
    // Past the deadline the wait ends, and no charge opens later.
    if (m_clock() > m_chargeAfterStopUntilMs) {
        // The stop never came (refused, or the station out of touch): the
        // order's log says why; nothing is charged by surprise later.
        m_chargeAfterStop.clear();
        return;
    }
    const int row = m_model->rowOf(m_chargeAfterStop);
    // Wait for a later snapshot that shows the station stopped.
    if (row < 0 || m_model->lookAt(row) != StationLook::Stopped)
        return;
    const QString station = m_chargeAfterStop;
    // Cleared before charging, so the next snapshot does not open a second dialog.
    m_chargeAfterStop.clear();
    // Selecting the station makes chargeSelected() work on it.
    selectStation(station);
    chargeSelected();
}

void ConsoleWindow::chargeSelected()
{
    charge(false);
}

void ConsoleWindow::chargeAndFreeSelected()
{
    charge(true);
}

void ConsoleWindow::charge(bool andFree)
{
    // The first selected station is charged.
    const StationRow* row = m_model->stationAt(m_model->rowOf(selectedStation()));
    if (!row || !m_payments)
        return;
    // A station with no session or no cost gets a message instead of a dialog.
    if (row->sessionId.isEmpty() || !row->cost) {
        m_problem->setText(tr("%1 no tiene ninguna sesión que cobrar").arg(row->station));
        return;
    }
    auto* dialog =
        new ChargeDialog(row->station, row->sessionId, *row->cost, row->charged, andFree, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, andFree] {
        const Payment& payment = dialog->payment();
        m_problem->clear();
        // Remembered so that onCharged() frees the station only once the payment has succeeded.
        if (andFree)
            m_freeWhenCharged.append(payment.sessionId);
        m_payments->charge(payment);
    });
    dialog->open();
}

void ConsoleWindow::onCharged(const Payment& payment)
{
    m_problem->clear();
    // Written straight into the list's top row, outside the lines CommandLog::render() rebuilds
    // from.
    m_log->insertItem(0, tr("%1  Cobrar %2: %3 → cobrado")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                  payment.station, QLocale().toString(qlonglong(payment.amount))));
    // removeOne() is true only for sessions charged through "Cobrar y liberar", so a plain charge
    // sends no Free.
    if (m_freeWhenCharged.removeOne(payment.sessionId)) {
        RoomCommand command;
        command.kind = RoomCommand::Kind::Free;
        command.station = payment.station;
        send(command);
    }
}

void ConsoleWindow::freeSelected()
{
    // Free goes to the first selected station only.
    const QString station = selectedStation();
    if (station.isEmpty())
        return;
    RoomCommand command;
    command.kind = RoomCommand::Kind::Free;
    command.station = station;
    // Sent through send(), without the offline question.
    send(command);
}
