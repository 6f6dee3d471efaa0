#pragma once

#include "console/LoggedCommand.h"

#include <QHash>
#include <QListWidget>

// Today's orders and their fate, newest on top: every counter's, as the
// server keeps them (so the log survives a restart), and this window's own
// while they are on their way: "enviado" until the station answers "hecho",
// "rechazado: <why>" or "caducado"; "no enviado" when they never reached the
// server. Lines wrap: no sideways scrolling.
class CommandLog final : public QListWidget
{
    Q_OBJECT
public:
    explicit CommandLog(QWidget* parent = nullptr);

    void sent(int tag, const QString& what);
    void stored(int tag, const QString& id);
    // why: words on the first line, the server's own text after it.
    void failed(int tag, const QString& why);
    void answered(const QString& id, const QString& state, const QString& answer,
                  const QString& code = {});
    // Today's orders as read from the server, newest first.
    void setServerLog(const CommandLogList& commands);

    // The line of a command, for tests and the accessible tree.
    QString lineOf(int tag) const;
    // The line of a stored command, by its id.
    QString lineOfId(const QString& id) const;

private:
    struct Line
    {
        std::int64_t atMs = 0;
        QString what;
        QString fate;
        QString detail; // shown on demand (the tooltip)
        QColor colour;
        QString id; // once stored
    };
    void render();
    static QString fateOf(const LoggedCommand& c, QColor& colour);

    QHash<int, Line> m_local; // this window's orders by tag, until the server shows them
    QHash<int, QString> m_idOfTag;
    CommandLogList m_server;
    QHash<QString, int> m_lineOfId; // row of each shown server line
};
