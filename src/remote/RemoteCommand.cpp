/*
 * Judges an order read from the server against what the station knows now and returns a verdict:
 * either a refusal with a machine code and Spanish words, or an acceptance with its kind and the
 * numbers the window needs. The station and expiry are checked first, then the rules of the
 * order's kind, and the first failing check gives the verdict. inRange leaves its reason in a
 * string shared across calls, and codeOf turns that reason back into a code, so both must use the
 * same two constants.
 */
#include "remote/RemoteCommand.h"

namespace {

// Builds a refusal: only the code and words are set, and every other field keeps CommandVerdict's
// defaults, including accepted.
CommandVerdict refused(const QString& code, const QString& why)
{
    CommandVerdict v;
    v.code = code;
    v.why = why;
    return v;
}

QString codeOf(const QString& why);

const QString kInvalidNumber = QStringLiteral("Número inválido");
const QString kOutOfRange = QStringLiteral("Fuera de rango");

// An empty column is a field left blank by a program other than the console,
// which the window would not have accepted either.
bool inRange(const std::optional<int>& value, int min, int max, QString& why)
{
    if (!value) {
        why = kInvalidNumber;
        return false;
    }
    if (*value < min || *value > max) {
        why = kOutOfRange;
        return false;
    }
    return true;
}

// Knows only the two reasons inRange writes: out-of-range words give out_of_range, and any other
// text gives invalid_number.
QString codeOf(const QString& why)
{
    return why == kOutOfRange ? QStringLiteral("out_of_range") : QStringLiteral("invalid_number");
}

} // namespace

CommandVerdict checkCommand(const RemoteCommand& command, const StationFacts& facts)
{
    if (command.station != facts.station)
        return refused(QStringLiteral("other_station"),
                       QStringLiteral("La orden es para otro puesto"));
    // An invalid expiry counts as expired, and so does an order checked at exactly its expiry
    // time, because the test is now >= expiresAt.
    if (!command.expiresAt.isValid() || facts.now >= command.expiresAt)
        return refused(QStringLiteral("expired"), QStringLiteral("Orden caducada"));

    QString why;
    if (command.kind == QLatin1String("start")) {
        if (!facts.hasPassword)
            return refused(QStringLiteral("no_password"),
                           QStringLiteral("No hay clave guardada en el puesto"));
        // The first failing field decides the verdict: minutes of 75 give "Fuera de rango" with
        // out_of_range, and a null hours gives invalid_number before the other fields are looked
        // at.
        if (!inRange(command.hours, 0, 23, why) || !inRange(command.minutes, 0, 59, why) ||
            !inRange(command.seconds, 0, 59, why) || !inRange(command.warnMinutes, 0, 59, why))
            return refused(codeOf(why), why);
        if (!command.secondRate)
            return refused(QStringLiteral("no_rate"), QStringLiteral("Falta la tarifa"));
        // A true secondRate picks the station's second rate and a false one its first; the chosen
        // rate must lie between 1 and 100000, or the refusal names which of the two failed.
        const std::optional<int> rate = *command.secondRate ? facts.secondRate : facts.firstRate;
        if (!inRange(rate, 1, 100000, why))
            return refused(QStringLiteral("bad_rate"), QStringLiteral("%1 (tarifa %2 del puesto)")
                                                           .arg(why)
                                                           .arg(*command.secondRate ? 2 : 1));
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::Start;
        v.hours = *command.hours;
        v.minutes = *command.minutes;
        v.seconds = *command.seconds;
        v.warnMinutes = *command.warnMinutes;
        v.ratePerHour = *rate;
        // For 1 h 30 min 0 s: 3600 + 1800 + 0 gives 5400 planned seconds. A warning of 90 minutes
        // (5400 s) or more is refused below, and so is any warning when the plan is 0 s; a warning
        // of 0 is always allowed.
        v.newPlannedSeconds = qint64(v.hours) * 3600 + v.minutes * 60 + v.seconds;
        // A warning as long as the session would come up at its start.
        if (v.warnMinutes > 0 && qint64(v.warnMinutes) * 60 >= v.newPlannedSeconds)
            return refused(QStringLiteral("warn_too_long"),
                           QStringLiteral("El aviso debe ser más corto que la sesión"));
        return v;
    }
    if (command.kind == QLatin1String("start_open")) {
        if (!facts.hasPassword)
            return refused(QStringLiteral("no_password"),
                           QStringLiteral("No hay clave guardada en el puesto"));
        if (!command.secondRate)
            return refused(QStringLiteral("no_rate"), QStringLiteral("Falta la tarifa"));
        // Open sessions take no hours, minutes or warning: only the password and the rate are
        // checked.
        const std::optional<int> rate = *command.secondRate ? facts.secondRate : facts.firstRate;
        if (!inRange(rate, 1, 100000, why))
            return refused(QStringLiteral("bad_rate"), QStringLiteral("%1 (tarifa %2 del puesto)")
                                                           .arg(why)
                                                           .arg(*command.secondRate ? 2 : 1));
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::StartOpen;
        v.ratePerHour = *rate;
        return v;
    }
    if (command.kind == QLatin1String("add_time")) {
        if (!command.addMinutes)
            return refused(QStringLiteral("invalid_number"), kInvalidNumber);
        if (!facts.running && !facts.timeUp)
            return refused(QStringLiteral("no_countdown"),
                           QStringLiteral("No hay cuenta atrás en marcha"));
        if (facts.openEnded)
            return refused(QStringLiteral("open_session"),
                           QStringLiteral("Una sesión sin límite no tiene tiempo que añadir"));
        // The new plan is the current plan plus addMinutes × 60, and a negative value takes time
        // away. With a plan of 3600 and −10 minutes the plan becomes 3000, which is refused if
        // 3100 seconds have already passed.
        const qint64 planned = facts.plannedSeconds + qint64(*command.addMinutes) * 60;
        // A countdown whose time ran out has run all of it: only more time
        // makes it go on.
        if (planned < facts.elapsedSeconds ||
            (facts.timeUp && !facts.running && planned <= facts.plannedSeconds))
            return refused(QStringLiteral("less_than_used"),
                           QStringLiteral("No se puede quitar más tiempo del que ya ha pasado"));
        // The plan may not grow past kMaxCountdownSeconds.
        if (planned > kMaxCountdownSeconds)
            return refused(QStringLiteral("out_of_range"), kOutOfRange);
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::AddTime;
        v.newPlannedSeconds = planned;
        // When the countdown is not running, it got here only because its time was up, so the
        // added time carries the ended session on.
        v.continuesEnded = !facts.running;
        return v;
    }
    if (command.kind == QLatin1String("stop")) {
        // Only a running countdown can be stopped; one whose time is up is refused here.
        if (!facts.running)
            return refused(QStringLiteral("no_countdown"),
                           QStringLiteral("No hay cuenta atrás en marcha"));
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::Stop;
        return v;
    }
    if (command.kind == QLatin1String("message")) {
        if (!command.message || command.message->trimmed().isEmpty())
            return refused(QStringLiteral("empty_message"),
                           QStringLiteral("El mensaje está vacío"));
        // Characters as the customer sees them, not UTF-16 units.
        if (command.message->toUcs4().size() > kMaxMessageLength)
            return refused(QStringLiteral("message_too_long"),
                           QStringLiteral("El mensaje pasa de 500 caracteres"));
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::Message;
        return v;
    }
    if (command.kind == QLatin1String("free")) {
        // Only a station nobody is paying for at this moment: a countdown
        // that runs is stopped first (and asked about at the counter).
        if (facts.running)
            return refused(
                QStringLiteral("running_already"),
                QStringLiteral("Hay una cuenta atrás en marcha: párela antes de liberar"));
        // Accepted whenever no countdown runs, including a station whose time is up or an open
        // session that is not running.
        CommandVerdict v;
        v.accepted = true;
        v.kind = CommandKind::Free;
        return v;
    }
    // Any kind not matched above, the empty one included, is refused.
    return refused(QStringLiteral("unknown_kind"), QStringLiteral("Tipo de orden desconocido"));
}
