/*
 * A window that picks a date range and a station, sends each request to a ReportLoader working on
 * its own thread, and shows the answer as a session table, a per-station table, a takings chart
 * and a totals line. Every change of filter goes through reload(), which keeps the generation that
 * load() returns; applyLoad drops any answer with another generation, so only the newest request
 * reaches the screen. While the code itself changes the date edits or the station list,
 * m_settingRange stays true, so their change signals start no extra loads. The settings page tests
 * a server address, saves the station name, server and language, then reloads. The status lines
 * join the last load's origin with the RecordKeeper's live state when there is one.
 */
#include "report/ReportWindow.h"

#include "console/ConsoleWindow.h"
#include "language/Language.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "records/RecordKeeper.h"
#include "records/ServerAddress.h"
#include "records/SqliteRecordStore.h"
#include "report/ChartModule.h"
#include "report/ReportFigures.h"
#include "report/ReportModel.h"
#include "report/StationTotalsModel.h"
#include "station/Artwork.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Uses the platform clock rather than the system date; the date is the local one for that UTC
// instant.
QDate today()
{
    return QDateTime::fromMSecsSinceEpoch(platform::services().clock->utcMs()).date();
}

// Text the user can select and copy, wrapped to the label's width.
QLabel* wrappingLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* button(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

ReportWindow::ReportWindow(RecordKeeper* keeper, QWidget* parent)
    : QWidget(parent, Qt::Window), m_keeper(keeper), m_loader(new ReportLoader(this)),
      m_model(new ReportModel(this)), m_stationTotals(new StationTotalsModel(this))
{
    setObjectName(QStringLiteral("reportWindow"));
    setWindowTitle(tr("Registro"));
    setWindowIcon(artwork::applicationIcon());
    // When the settings cannot be read, only the station gets a value, the default name, and the
    // window still opens.
    try {
        platform::SettingsStore store(QStringLiteral("Lurn"));
        m_settings = loadRecordsSettings(store);
    } catch (const platform::SettingsError&) {
        m_settings.station = defaultStationName();
    }
    buildControls();

    connect(m_loader, &ReportLoader::loaded, this, &ReportWindow::applyLoad);
    // Export answers enable the button again, since exportTo and reload disable it, write the
    // outcome in the settings note and pass it on.
    connect(m_loader, &ReportLoader::exported, this,
            [this](const QString& path, int rows, const QString& problem) {
                m_export->setEnabled(true);
                m_settingsNote->setText(
                    problem.isEmpty() ? tr("Exportadas %1 sesiones a %2.").arg(rows).arg(path)
                                      : tr("No se pudo exportar a %1: %2").arg(path, problem));
                emit exported(path, rows, problem);
            });
    // Only the text is used; the address and result are not looked at here.
    connect(m_loader, &ReportLoader::tested, this,
            [this](const QString&, bool, const QString& text) {
                m_test->setEnabled(true);
                m_settingsNote->setText(text);
            });
    // Without a keeper the status lines come only from what the loads report.
    if (m_keeper)
        connect(m_keeper, &RecordKeeper::statusChanged, this, &ReportWindow::showOrigin);
    // The first load, today's sessions, starts as the window is built.
    setRange(today(), today());
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::buildControls()
{
    m_from = new QDateEdit;
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_to = new QDateEdit;
    m_to->setObjectName(QStringLiteral("toDate"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        connect(edit, &QDateEdit::dateChanged, this, [this, edit] {
            // Skipped while setRange, setFilter or applyLoad set the controls themselves, so those
            // cause one load each. Otherwise, when the range turns over, both ends take the date
            // just edited.
            if (m_settingRange)
                return;
            // The range never turns inside out: the other end follows.
            if (m_from->date() > m_to->date())
                setRange(edit->date(), edit->date());
            else
                reload();
        });
    }
    m_station = new QComboBox;
    m_station->setObjectName(QStringLiteral("stationFilter"));
    m_station->setMinimumContentsLength(12);
    m_station->addItem(tr("Todos"), QString());
    connect(m_station, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_settingRange)
            reload();
    });
    auto* todayButton = button(tr("&Hoy"), "todayButton");
    connect(todayButton, &QPushButton::clicked, this, [this] { setRange(today(), today()); });
    auto* monthButton = button(tr("Este &mes"), "monthButton");
    connect(monthButton, &QPushButton::clicked, this, [this] {
        const QDate d = today();
        // From the first of this month up to today.
        setRange(QDate(d.year(), d.month(), 1), d);
    });
    auto* yearButton = button(tr("Este &año"), "yearButton");
    connect(yearButton, &QPushButton::clicked, this, [this] {
        const QDate d = today();
        setRange(QDate(d.year(), 1, 1), d);
    });
    m_export = button(tr("&Exportar CSV…"), "exportButton");
    connect(m_export, &QPushButton::clicked, this, &ReportWindow::chooseExportFile);
    auto* roomButton = button(tr("Sa&la…"), "roomButton");
    connect(roomButton, &QPushButton::clicked, this, [this] {
        // One room view per report window; it follows the saved Servidor.
        auto* room = findChild<ConsoleWindow*>();
        if (!room)
            room = new ConsoleWindow(m_settings.server, this);
        room->show();
        room->raise();
        room->activateWindow();
    });

    // Two rows, so that the window fits a narrow screen (a laptop at twice
    // the scale): the dates, then the station and what to do with the rows.
    auto* dates = new QHBoxLayout;
    auto* fromLabel = new QLabel(tr("&Desde"));
    fromLabel->setBuddy(m_from);
    dates->addWidget(fromLabel);
    dates->addWidget(m_from);
    auto* toLabel = new QLabel(tr("Has&ta"));
    toLabel->setBuddy(m_to);
    dates->addWidget(toLabel);
    dates->addWidget(m_to);
    dates->addWidget(todayButton);
    dates->addWidget(monthButton);
    dates->addWidget(yearButton);
    dates->addStretch(1);
    auto* actions = new QHBoxLayout;
    auto* stationLabel = new QLabel(tr("P&uesto"));
    stationLabel->setBuddy(m_station);
    actions->addWidget(stationLabel);
    actions->addWidget(m_station);
    actions->addStretch(1);
    actions->addWidget(m_export);
    actions->addWidget(roomButton);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("sessionsTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Every row the same height, and columns sized by hand: sizing to the
    // contents would read every one of a year's rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Widths are counted in average character widths plus 12 pixels. Example: w = 7 makes the
    // first column 14 × 7 + 12 = 110 pixels. The array must have an entry for every model column.
    const int w = fontMetrics().averageCharWidth();
    const int widths[] = {14, 17, 17, 8, 10, 10, 16};
    for (int c = 0; c < ReportModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c] * w + 12);

    // "Por puesto": a table of its own, sorted by a click on a header.
    m_stationTable = new QTableView;
    m_stationTable->setObjectName(QStringLiteral("stationTotalsTable"));
    m_stationTable->setModel(m_stationTotals);
    m_stationTable->setSortingEnabled(true);
    // Sorted by station name, ascending, until the user clicks a header.
    m_stationTable->sortByColumn(StationTotalsModel::Station, Qt::AscendingOrder);
    m_stationTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_stationTable->setAlternatingRowColors(true);
    m_stationTable->setWordWrap(false);
    m_stationTable->verticalHeader()->hide();
    m_stationTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_stationTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_stationTable->horizontalHeader()->setStretchLastSection(true);
    // The same scheme as the session table; this array must also cover every column of its model.
    const int stationWidths[] = {12, 10, 7, 8, 9};
    for (int c = 0; c < StationTotalsModel::ColumnCount; ++c)
        m_stationTable->setColumnWidth(c, stationWidths[c] * w + 12);

    m_chart = createTakingsChart();
    m_chart->setMinimumHeight(fontMetrics().height() * 14);
    // The filter catches the chart's resizes, so it is drawn again with as many stations and axis
    // values as fit.
    m_chart->installEventFilter(this);
    auto* summary = new QSplitter(Qt::Horizontal);
    summary->setObjectName(QStringLiteral("summarySplitter"));
    summary->setChildrenCollapsible(false);
    summary->addWidget(m_chart);
    summary->addWidget(m_stationTable);
    // Extra width is shared 3 to 2; the first sizes give the chart 90 and the table 50 character
    // widths.
    summary->setStretchFactor(0, 3);
    summary->setStretchFactor(1, 2);
    // The chart takes the larger part; the table's wish for all its columns
    // would otherwise squeeze it to a sliver.
    m_chart->setMinimumWidth(w * 30);
    m_stationTable->setMinimumWidth(w * 20);
    summary->setSizes({w * 90, w * 50});

    m_totals = wrappingLabel("totalsLabel");
    m_origin = wrappingLabel("originLabel");
    auto* originBox = new QGroupBox(tr("Origen de los registros"));
    (new QVBoxLayout(originBox))->addWidget(m_origin);

    // The fields start from the settings read in the constructor, not from the saved file at the
    // time the page is shown.
    m_stationEdit = new QLineEdit(m_settings.station);
    m_stationEdit->setObjectName(QStringLiteral("stationEdit"));
    m_serverEdit = new QLineEdit(m_settings.server);
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    m_serverEdit->setPlaceholderText(
        tr("vacío: solo este ordenador; p. ej. postgresql://lurn@caja.local/cafe"));
    m_test = button(tr("&Probar conexión"), "testButton");
    connect(m_test, &QPushButton::clicked, this, &ReportWindow::testServer);
    m_save = button(tr("&Guardar"), "saveButton");
    connect(m_save, &QPushButton::clicked, this, &ReportWindow::saveSettings);
    m_settingsNote = wrappingLabel("settingsNote");
    auto* settingsBox = new QGroupBox(tr("Ajustes del registro"));
    auto* form = new QFormLayout(settingsBox);
    form->addRow(tr("&Nombre del puesto"), m_stationEdit);
    // The language is read once, at start: it is said to change then.
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("languageChoice"));
    m_language->addItem(tr("El del escritorio"), QString());
    // Each language by its own name, so that whoever reads it finds theirs.
    m_language->addItem(QStringLiteral("Español"), QStringLiteral("es"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    m_language->addItem(QStringLiteral("Català"), QStringLiteral("ca"));
    // findData gives -1 for a stored code not in the list; clamping to 0 then shows "El del
    // escritorio".
    m_language->setCurrentIndex(std::max(0, m_language->findData(storedLanguage())));
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(m_language);
    languageRow->addWidget(new QLabel(tr("(al volver a abrir Lurn)")), 1);
    form->addRow(tr("&Idioma"), languageRow);
    static_cast<QLabel*>(form->labelForField(languageRow))->setBuddy(m_language);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_serverEdit, 1);
    serverRow->addWidget(m_test);
    serverRow->addWidget(m_save);
    form->addRow(tr("Ser&vidor"), serverRow);
    static_cast<QLabel*>(form->labelForField(serverRow))->setBuddy(m_serverEdit);
    form->addRow(m_settingsNote);

    // What a screen reader says for the fields whose labels it cannot tie
    // to them by itself.
    m_from->setAccessibleName(tr("Desde el día"));
    m_to->setAccessibleName(tr("Hasta el día"));
    m_station->setAccessibleName(tr("Puesto que mostrar"));
    m_table->setAccessibleName(tr("Sesiones"));
    m_stationEdit->setAccessibleName(tr("Nombre de este puesto"));
    m_language->setAccessibleName(tr("Idioma"));
    m_serverEdit->setAccessibleName(tr("Servidor"));

    m_stationTable->setAccessibleName(tr("Por puesto"));

    // Where the records come from and the settings: a page of their own,
    // scrolled when the screen is short.
    auto* aboutPage = new QWidget;
    auto* aboutLayout = new QVBoxLayout(aboutPage);
    aboutLayout->addWidget(originBox);
    aboutLayout->addWidget(settingsBox);
    aboutLayout->addStretch(1);
    auto* aboutScroll = new QScrollArea;
    aboutScroll->setObjectName(QStringLiteral("originAndSettings"));
    aboutScroll->setWidgetResizable(true);
    aboutScroll->setFrameShape(QFrame::NoFrame);
    aboutScroll->setWidget(aboutPage);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("reportTabs"));
    m_tabs->addTab(summary, tr("&Resumen"));
    m_tabs->addTab(m_table, tr("&Sesiones"));
    m_tabs->addTab(aboutScroll, tr("&Origen y ajustes"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(actions);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_totals);
    // Called after the layouts are built, so minimumSizeHint takes every control into account.
    fitToScreen(QSize(1100, 720));

    // Escape closes the window.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void ReportWindow::fitToScreen(const QSize& wanted)
{
    QScreen* on = screen();
    // With no screen known, the wanted size is taken as it is.
    if (!on) {
        resize(wanted);
        return;
    }
    // The window manager's frame is not known before the first show: room
    // for a title bar and borders.
    const QRect room = on->availableGeometry();
    // Example: an available area of 1366×728 and a 16-pixel line leave most = 1350×680. wanted
    // 1100×720 becomes 1100×680, placed 125 pixels from the left and at the top.
    const QSize frame(16, fontMetrics().height() * 2 + 16);
    const QSize most = room.size() - frame;
    // The minimum size hint wins over wanted, but is itself capped at what fits on the screen.
    const QSize size = wanted.boundedTo(most).expandedTo(minimumSizeHint().boundedTo(most));
    resize(size);
    move(room.left() + std::max(0, (most.width() - size.width()) / 2),
         room.top() + std::max(0, (most.height() - size.height()) / 2));
}

bool ReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chart && event->type() == QEvent::Resize)
        showChart(false);
    return QWidget::eventFilter(watched, event);
}

void ReportWindow::showChart(bool force)
{
    // Ticks: the chart's height over three text lines, kept between 2 and 6. A 300-pixel chart
    // with a 16-pixel line gives 6; a 100-pixel one gives 2.
    const int fitting = stationsFitting(chartLegendRoom(m_chart));
    // A value named on the axis every three lines or so.
    const int ticks = std::clamp(m_chart->height() / (fontMetrics().height() * 3), 2, 6);
    // Resizes that change neither count cost nothing. applyLoad forces a redraw because the data
    // itself changed.
    if (!force && fitting == m_chartStations && ticks == m_chartTicks)
        return;
    m_chartStations = fitting;
    m_chartTicks = ticks;
    // Draws from m_last, so before the first answer it shows an empty default result.
    showTakings(m_chart, takingsChartData(m_last.content, QLocale(), fitting, ticks));
}

void ReportWindow::setRange(const QDate& from, const QDate& to)
{
    // Both dates change with their handlers muted, so the range causes one load, not two or three.
    m_settingRange = true;
    m_from->setDate(from);
    m_to->setDate(to);
    m_settingRange = false;
    reload();
}

void ReportWindow::setFilter(const QDate& from, const QDate& to, const QString& station)
{
    m_settingRange = true;
    if (m_station->findData(station) < 0)
        m_station->addItem(station, station);
    m_station->setCurrentIndex(m_station->findData(station));
    m_settingRange = false;
    // m_settingRange is already false again here; setRange raises it once more and then does the
    // single reload.
    setRange(from, to);
}

void ReportWindow::reload()
{
    // The server comes from the saved settings, not from the text in the Servidor field.
    ReportSource source;
    source.server = m_settings.server;
    source.directory = recordsDirectory();
    if (m_keeper)
        source.localFile = m_keeper->status().localFile;
    ReportRequest request;
    request.from = m_from->date();
    request.to = m_to->date();
    request.station = m_station->currentData().toString();
    // The timer starts here, so lastLoadMs spans request, thread work and display.
    m_totals->setText(tr("Cargando…"));
    m_export->setEnabled(false);
    m_loadTimer.start();
    // A newer request replaces any that has not started yet; only this generation is shown.
    m_waitingFor = m_loader->load(source, request);
}

void ReportWindow::applyLoad(const LoadResult& result)
{
    // An answer to an older request is dropped, even if it arrives after a newer one.
    if (result.generation != m_waitingFor)
        return; // superseded by a newer filter
    // Kept for showChart and showOrigin, which draw from it later.
    m_last = result;
    m_model->setRows(result.content.rows);
    m_stationTotals->setRows(::stationTotals(result.content));
    showChart(true);

    // The station filter offers every station the records know, and keeps
    // its choice.
    const QString chosen = m_station->currentData().toString();
    QStringList known = result.stations;
    // The chosen station stays in the list even when the new records do not name it, so the filter
    // does not quietly widen to every station.
    if (!chosen.isEmpty() && !known.contains(chosen))
        known << chosen;
    m_settingRange = true;
    // Rebuilt under m_settingRange, because removing the current item changes the index and would
    // start a load.
    while (m_station->count() > 1)
        m_station->removeItem(1);
    for (const QString& s : known)
        m_station->addItem(s, s);
    m_station->setCurrentIndex(std::max(0, m_station->findData(chosen)));
    m_settingRange = false;

    // The totals' line: the sessions, then (when the records have them) the
    // money charged, then the tickets. Each station's totals are in "Por
    // puesto".
    const ReportContent& c = result.content;
    const QLocale locale;
    QString totals = tr("Total: %1 sesiones, %2 minutos, importe %3.")
                         .arg(wholeNumberText(locale, c.sessions),
                              wholeNumberText(locale, c.minutes), wholeNumberText(locale, c.cost));
    if (c.doubtful > 0)
        totals += tr(" %1 con datos dudosos, sin sumar.").arg(wholeNumberText(locale, c.doubtful));
    if (result.payments)
        totals += tr("  Cobrado: %1; por cobrar: %2.")
                      .arg(wholeNumberText(locale, result.payments->charged),
                           wholeNumberText(locale, result.payments->toCharge));
    if (result.tickets)
        totals += tr("  Tickets: %1 vendidos, %2 usados, %3 caducados.")
                      .arg(wholeNumberText(locale, result.tickets->sold),
                           wholeNumberText(locale, result.tickets->used),
                           wholeNumberText(locale, result.tickets->lapsed));
    m_totals->setText(totals);
    m_export->setEnabled(true);
    showOrigin();
    // Measured only once the rows, chart and text are set.
    m_lastLoadMs = m_loadTimer.elapsed();
    emit shown(c.sessions);
}

namespace {

// The records the server refused, counted and named.
QString setAsideLine(int count, const QStringList& first)
{
    // A free function has no tr(), so the text is translated under the window's context. Example:
    // 12 refused, 3 named, gives "12 registros apartados: a; b; c; …".
    return QCoreApplication::translate("ReportWindow", "%1 registros apartados: %2")
        .arg(count)
        .arg(first.join(QStringLiteral("; ")) +
             (count > first.size() ? QStringLiteral("; …") : QString()));
}

} // namespace

void ReportWindow::showOrigin()
{
    QStringList lines;
    // First the last load's origin and problem, then the keeper's live state; without a keeper,
    // the unsent count the load read from the local file.
    if (!m_last.origin.isEmpty())
        lines << m_last.origin;
    if (!m_last.problem.isEmpty())
        lines << m_last.problem;
    if (m_keeper) {
        const RecordsStatus s = m_keeper->status();
        // The local file is named only when it differs from the one the load read.
        if (!s.localFile.isEmpty() && s.localFile != m_last.localFile)
            lines << tr("Este puesto guarda sus registros en %1.").arg(s.localFile);
        for (const QString& skipped : s.skippedFiles)
            lines << skipped;
        if (!s.localProblem.isEmpty())
            lines << s.localProblem;
        switch (s.link) {
        case RecordsStatus::Link::NotSet:
            break;
        case RecordsStatus::Link::Unknown:
            lines << tr("Servidor %1: conectando…").arg(s.server);
            break;
        case RecordsStatus::Link::Connected:
            lines << tr("Servidor %1: conectado.").arg(s.server);
            break;
        case RecordsStatus::Link::Failing:
            lines << tr("Servidor %1: sin conexión. %2").arg(s.server, s.serverProblem);
            break;
        }
        // The unsent count is shown only when a server is set.
        if (s.link != RecordsStatus::Link::NotSet)
            lines << tr("%1 registros pendientes de enviar.").arg(s.unsent);
        // Room lines appear only after showRoomLink has been called.
        if (m_roomLink && !m_roomLink->connected)
            lines << tr("Sala: sin conexión. %1").arg(m_roomLink->problem);
        else if (m_roomLink && !m_roomLink->problem.isEmpty())
            lines << tr("Sala: conectado, con un problema: %1").arg(m_roomLink->problem);
        else if (m_roomLink)
            lines << tr("Sala: conectado.");
        if (s.setAside > 0)
            lines << setAsideLine(s.setAside, s.setAsideRows);
    } else if (m_last.localUnsent > 0) {
        lines << tr("%1 registros de este ordenador pendientes de enviar.").arg(m_last.localUnsent);
    }
    // With a keeper, its own set-aside count is shown above, so the load's count is used only when
    // there is no keeper.
    if (!m_keeper && m_last.localSetAside > 0)
        lines << setAsideLine(m_last.localSetAside, m_last.localSetAsideRows);
    m_origin->setText(lines.join(QLatin1Char('\n')));
}

void ReportWindow::showRoomLink(const LinkStatus& status)
{
    m_roomLink = status;
    showOrigin();
}

void ReportWindow::chooseExportFile()
{
    // The suggestion goes in the home directory: registro-FROM.csv for a single day,
    // registro-FROM_TO.csv for a range, with ISO dates.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("registro-%1.csv")
            .arg(m_from->date() == m_to->date()
                     ? m_from->date().toString(Qt::ISODate)
                     : m_from->date().toString(Qt::ISODate) + QLatin1Char('_') +
                           m_to->date().toString(Qt::ISODate)));
    QString path =
        QFileDialog::getSaveFileName(this, tr("Exportar CSV"), suggested, tr("CSV (*.csv)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The extension is added only when missing, whatever its case.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    exportTo(path);
}

void ReportWindow::exportTo(const QString& path)
{
    m_export->setEnabled(false);
    m_settingsNote->setText(tr("Exportando…"));
    // The rows now on show are shared with the worker, not copied; the exported signal enables the
    // button again.
    m_loader->exportCsv(m_model->rows(), path);
}

void ReportWindow::testServer()
{
    const QString uri = m_serverEdit->text().trimmed();
    // An empty address is not sent to the worker; the note says the records stay here.
    if (uri.isEmpty()) {
        m_settingsNote->setText(tr("Sin servidor: los registros se quedan en este "
                                   "ordenador."));
        return;
    }
    QString why;
    // The address is checked here before the thread tries to connect; why gets the reason it
    // fails.
    if (!parseServerAddress(uri, why)) {
        m_settingsNote->setText(why);
        return;
    }
    // The button stays off until the tested signal arrives.
    m_test->setEnabled(false);
    m_settingsNote->setText(tr("Probando la conexión…"));
    m_loader->testServer(uri);
}

void ReportWindow::saveSettings()
{
    RecordsSettings settings;
    settings.station = m_stationEdit->text().trimmed();
    settings.server = m_serverEdit->text().trimmed();
    // The station name is checked first, then the server, and only when one is given; nothing is
    // written if either fails.
    QString why = stationNameProblem(settings.station);
    if (!why.isEmpty()) {
        m_settingsNote->setText(tr("No se ha guardado. ") + why);
        return;
    }
    if (!settings.server.isEmpty() && !parseServerAddress(settings.server, why)) {
        m_settingsNote->setText(tr("No se ha guardado. ") + why);
        return;
    }
    // All three values go through one store; on any SettingsError, m_settings and the fields stay
    // as they were.
    try {
        platform::SettingsStore store(QStringLiteral("Lurn"));
        saveRecordsSettings(store, settings);
        saveLanguage(store, m_language->currentData().toString());
        store.close();
    } catch (const platform::SettingsError& e) {
        m_settingsNote->setText(tr("No se ha guardado: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // An empty name passes the check and is saved empty, but the window shows and uses the default
    // station name.
    if (settings.station.isEmpty())
        settings.station = defaultStationName();
    m_stationEdit->setText(settings.station);
    m_settings = settings;
    m_settingsNote->setText(tr("Guardado en Lurn.conf."));
    // The settings are taken only after the save succeeds, and the reload then reads from the new
    // server.
    emit settingsSaved(settings);
    reload();
}
