/*
 * Turns a counter command into the kind name stored with it and the line shown for it in the log.
 * It also checks a typed field against its range the way the main window does.
 */
#include "console/RoomCommand.h"

#include "rules/IntegerText.h"

#include <QCoreApplication>

QString kindName(RoomCommand::Kind kind)
{
    switch (kind) {
    case RoomCommand::Kind::Start:
        return QStringLiteral("start");
    case RoomCommand::Kind::AddTime:
        return QStringLiteral("add_time");
    case RoomCommand::Kind::Stop:
        return QStringLiteral("stop");
    case RoomCommand::Kind::Message:
        return QStringLiteral("message");
    case RoomCommand::Kind::Free:
        return QStringLiteral("free");
    case RoomCommand::Kind::StartOpen:
        return QStringLiteral("start_open");
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

QString describe(const RoomCommand& c)
{
    switch (c.kind) {
    case RoomCommand::Kind::Start:
        // Minutes and seconds are padded to two digits, so 1 h 5 min 0 s shows as 1:05:00. The
        // rate shows as 2 for the second rate and 1 otherwise.
        return QCoreApplication::translate("RoomCommand",
                                           "Iniciar %1: %2:%3:%4, Tarifa %5, aviso %6 min")
            .arg(c.station)
            .arg(c.hours)
            .arg(c.minutes, 2, 10, QLatin1Char('0'))
            .arg(c.seconds, 2, 10, QLatin1Char('0'))
            .arg(c.secondRate ? 2 : 1)
            .arg(c.warnMinutes);
    case RoomCommand::Kind::StartOpen:
        return QCoreApplication::translate("RoomCommand", "Iniciar sin límite %1: Tarifa %2")
            .arg(c.station)
            .arg(c.secondRate ? 2 : 1);
    case RoomCommand::Kind::AddTime:
        // Only a positive amount gets a plus. A negative one already carries its minus, and zero
        // gets neither: 15 shows as +15 and -10 as -10.
        return QCoreApplication::translate("RoomCommand", "Añadir %1%2 min a %3")
            .arg(c.addMinutes > 0 ? QStringLiteral("+") : QString())
            .arg(c.addMinutes)
            .arg(c.station);
    case RoomCommand::Kind::Stop:
        return QCoreApplication::translate("RoomCommand", "Parar %1").arg(c.station);
    case RoomCommand::Kind::Message:
        // Only the first 40 characters of the message are shown, so a long message keeps the log
        // line short.
        return QCoreApplication::translate("RoomCommand", "Mensaje a %1: «%2»")
            .arg(c.station, c.message.left(40));
    case RoomCommand::Kind::Free:
        return QCoreApplication::translate("RoomCommand", "Liberar %1").arg(c.station);
    }
    return {};
}

std::int32_t checkCommandField(const QString& text, FieldRange range, QString& problem)
{
    // An empty field counts as 0 and is still checked, so it is accepted only where the range
    // holds 0.
    const QString given = text.isEmpty() ? QStringLiteral("0") : text;
    const FieldCheck check = checkField(given.toStdString(), range.min, range.max);
    switch (check.verdict) {
    case FieldVerdict::Accepted:
        problem.clear();
        return check.value;
    case FieldVerdict::InvalidNumber:
        problem = QCoreApplication::translate("RoomCommand", "Número inválido");
        break;
    case FieldVerdict::OutOfRange:
        problem = QCoreApplication::translate("RoomCommand", "Fuera de rango");
        break;
    }
    // On either refusal the value is 0, so callers tell a real 0 from a refused one by problem.
    return 0;
}
