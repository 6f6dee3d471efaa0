#pragma once

#include "console/RoomCommand.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One of today's orders as the server keeps it, from any counter.
struct LoggedCommand
{
    QString id;
    std::int64_t issuedAtMs = 0;
    QString issuedBy;
    bool mine = false; // issued by this console's role
    RoomCommand command;
    QString kind;  // as stored; a kind this console does not know shows as it is
    QString state; // pending, done, refused, expired
    QString answer;
    QString answerCode;

    bool operator==(const LoggedCommand&) const = default;
};
using CommandLogList = QList<LoggedCommand>;
Q_DECLARE_METATYPE(CommandLogList)
