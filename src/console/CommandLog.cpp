/*
 * Keeps today's orders in a list by merging two sets. The server's log (m_server) is replaced by
 * setServerLog() and patched by answered(). This window's own orders (m_local, keyed by the tag
 * the caller got when issuing) go through sent(), stored(), failed() and answered(). Every change
 * calls render(), which rebuilds all rows from both sets, skips local lines the server already
 * shows, sorts newest first and keeps at most kMaxLines. m_idOfTag and m_lineOfId let lineOf() and
 * lineOfId() find a row again after each rebuild.
 */
#include "console/CommandLog.h"

#include "console/RefusalWords.h"

#include <QDateTime>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace {
constexpr int kMaxLines = 500;
// Each row carries its tag and its id in these roles, so a line can be found by either.
constexpr int kTagRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

QString clock(std::int64_t ms)
{
    // Time of day only, in local time; the date is left out.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

CommandLog::CommandLog(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("commandLog"));
    setAccessibleName(tr("Órdenes de hoy"));
    setFocusPolicy(Qt::ClickFocus);
    setWordWrap(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
}

void CommandLog::sent(int tag, const QString& what)
{
    Line line;
    line.atMs = QDateTime::currentMSecsSinceEpoch();
    line.what = what;
    line.fate = tr("enviado");
    line.colour = palette().color(QPalette::Text);
    // A second sent() with the same tag replaces the earlier line.
    m_local.insert(tag, line);
    render();
}

void CommandLog::stored(int tag, const QString& id)
{
    // The mapping outlives the local line, so lineOf() still finds the order after the server's
    // log has taken it over.
    m_idOfTag.insert(tag, id);
    auto it = m_local.find(tag);
    if (it != m_local.end())
        it->id = id;
}

void CommandLog::failed(int tag, const QString& why)
{
    auto it = m_local.find(tag);
    // A failure for an unknown tag, or for a line already handed over to the server's log, is
    // ignored.
    if (it == m_local.end())
        return;
    // For "Sin conexión\nmore text", the fate reads "no enviado: Sin conexión" and "more text"
    // goes to the tooltip.
    const qsizetype cut = why.indexOf(QLatin1Char('\n'));
    it->fate = tr("no enviado: %1").arg(cut < 0 ? why : why.left(cut));
    it->detail = cut < 0 ? QString() : why.mid(cut + 1);
    it->colour = QColor(0xb0, 0, 0);
    render();
}

QString CommandLog::fateOf(const LoggedCommand& c, QColor& colour)
{
    if (c.state == QLatin1String("done")) {
        colour = QColor(0, 0x80, 0);
        return tr("hecho");
    }
    if (c.state == QLatin1String("refused")) {
        colour = QColor(0xb0, 0, 0);
        return tr("rechazado: %1").arg(refusalWords(c.answerCode, c.answer));
    }
    if (c.state == QLatin1String("expired")) {
        colour = QColor(0x90, 0x60, 0);
        return tr("caducado");
    }
    // Any other state leaves an invalid colour; callers replace it with the palette's text colour.
    colour = QColor();
    return tr("enviado");
}

void CommandLog::answered(const QString& id, const QString& state, const QString& answer,
                          const QString& code)
{
    bool changed = false;
    for (LoggedCommand& c : m_server) {
        // A server entry is rewritten only when its state changes, so a repeated answer causes no
        // rebuild.
        if (c.id == id && c.state != state) {
            c.state = state;
            c.answer = answer;
            c.answerCode = code;
            changed = true;
        }
    }
    // Local lines with the id take the new fate through fateOf() and always count as a change.
    for (Line& line : m_local) {
        if (line.id == id) {
            LoggedCommand c;
            c.state = state;
            c.answer = answer;
            c.answerCode = code;
            line.fate = fateOf(c, line.colour);
            if (!line.colour.isValid())
                line.colour = palette().color(QPalette::Text);
            changed = true;
        }
    }
    if (changed)
        render();
}

void CommandLog::setServerLog(const CommandLogList& commands)
{
    // An unchanged log returns early, so repeated identical reads cause no rebuild and the rows
    // stay put.
    if (commands == m_server)
        return;
    m_server = commands;
    // This window's orders the server now shows need no line of their own.
    QSet<QString> known;
    for (const LoggedCommand& c : m_server)
        known.insert(c.id);
    for (auto it = m_local.begin(); it != m_local.end();)
        it = !it->id.isEmpty() && known.contains(it->id) ? m_local.erase(it) : std::next(it);
    render();
}

void CommandLog::render()
{
    struct Shown
    {
        Line line;
        int tag = 0;
    };
    std::vector<Shown> lines;
    QSet<QString> serverIds;
    for (const LoggedCommand& c : std::as_const(m_server)) {
        Shown s;
        s.line.atMs = c.issuedAtMs;
        // A kind this console does not know (a newer counter's) as it is.
        s.line.what = kindName(c.command.kind) == c.kind
                          ? describe(c.command)
                          : QStringLiteral("%1 %2").arg(c.kind, c.command.station);
        // Orders from other counters name who issued them.
        if (!c.mine && !c.issuedBy.isEmpty())
            s.line.what += tr(" (desde %1)").arg(c.issuedBy);
        s.line.fate = fateOf(c, s.line.colour);
        // For refusals with a code, the fate already words the reason, so the server's raw answer
        // goes to the tooltip.
        if (c.state == QLatin1String("refused") && !c.answerCode.isEmpty())
            s.line.detail = c.answer;
        s.line.id = c.id;
        serverIds.insert(c.id);
        lines.push_back(s);
    }
    for (auto it = m_local.cbegin(); it != m_local.cend(); ++it) {
        // Covers a local line whose id arrived through stored() after the last server log that
        // already held it.
        if (!it->id.isEmpty() && serverIds.contains(it->id))
            continue;
        // Local lines keep their tag; server lines keep tag 0.
        lines.push_back({*it, it.key()});
    }
    // A stable sort keeps equal times in build order: server lines, then local ones.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Shown& a, const Shown& b) { return a.line.atMs > b.line.atMs; });
    if (lines.size() > std::size_t(kMaxLines))
        lines.resize(std::size_t(kMaxLines));

    // clear() resets the scroll position, so it is saved here and restored after the rebuild.
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    // Updates are off while rows are rebuilt, so the whole list paints once.
    setUpdatesEnabled(false);
    clear();
    m_lineOfId.clear();
    for (const Shown& s : lines) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2 → %3").arg(clock(s.line.atMs), s.line.what, s.line.fate));
        item->setForeground(s.line.colour.isValid() ? s.line.colour
                                                    : palette().color(QPalette::Text));
        item->setToolTip(s.line.detail);
        item->setData(kTagRole, s.tag);
        item->setData(kIdRole, s.line.id);
        if (!s.line.id.isEmpty())
            m_lineOfId.insert(s.line.id, count());
        addItem(item);
    }
    setUpdatesEnabled(true);
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scroll);
}

QString CommandLog::lineOf(int tag) const
{
    // By id first, which uses the row index; a line never stored is found by scanning the tag
    // role.
    if (const QString id = m_idOfTag.value(tag); !id.isEmpty())
        if (const QString line = lineOfId(id); !line.isEmpty())
            return line;
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kTagRole).toInt() == tag)
            return item(i)->text();
    return {};
}

QString CommandLog::lineOfId(const QString& id) const
{
    const int row = m_lineOfId.value(id, -1);
    // A row outside the list gives an empty string.
    return row >= 0 && row < count() ? item(row)->text() : QString();
}
