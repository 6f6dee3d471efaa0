/*
 * Pure rules behind the start dialog: pricing an amount into whole minutes, labelling a rate,
 * spelling minutes as hours and minutes, and judging a warning lead against a session length. Each
 * function takes plain values and returns its text through QCoreApplication::translate under the
 * "StartDialog" context, so they share no state and need no call order.
 */
#include "console/StartRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

std::optional<std::int64_t> minutesForAmount(std::int64_t amount,
                                             std::optional<std::int64_t> ratePerHour)
{
    if (!ratePerHour || *ratePerHour <= 0 || amount < 0)
        return std::nullopt;
    // 23:59, the longest whole minutes a countdown runs.
    constexpr std::int64_t kMaxMinutes = 23 * 60 + 59;
    // amount / rate hours, in minutes, rounded down; an amount too large for
    // the product to be counted buys the longest countdown anyway.
    if (amount > INT64_MAX / 60)
        return kMaxMinutes;
    // 5000 at 3600 per hour gives 5000 * 60 / 3600 = 83, and the 20 seconds left over are dropped;
    // 200000 at the same rate would give 3333 and is held to 1439.
    return std::min(amount * 60 / *ratePerHour, kMaxMinutes);
}

QString rateLabel(int which, std::optional<std::int64_t> ratePerHour, const QLocale& locale,
                  bool mnemonic)
{
    const QString name = mnemonic
                             ? QCoreApplication::translate("StartDialog", "Tarifa &%1").arg(which)
                             : QCoreApplication::translate("StartDialog", "Tarifa %1").arg(which);
    if (!ratePerHour)
        return name;
    return QCoreApplication::translate("StartDialog", "%1 (%2/h)")
        .arg(name, locale.toString(qlonglong(*ratePerHour)));
}

QString minutesText(std::int64_t minutes)
{
    if (minutes >= 60 && minutes % 60 != 0)
        return QCoreApplication::translate("StartDialog", "%1 h %2 min")
            .arg(minutes / 60)
            .arg(minutes % 60);
    if (minutes >= 60)
        return QCoreApplication::translate("StartDialog", "%1 h").arg(minutes / 60);
    return QCoreApplication::translate("StartDialog", "%1 min").arg(minutes);
}

QString warningProblem(int warnMinutes, std::int64_t sessionSeconds)
{
    // A lead of 5 minutes against a session of 300 seconds fails, since 300 is not below 300;
    // against 301 seconds it fits.
    if (warnMinutes <= 0 || std::int64_t(warnMinutes) * 60 < sessionSeconds)
        return {};
    return QCoreApplication::translate("StartDialog",
                                       "El aviso (%1 min antes) debe ser más corto que la sesión")
        .arg(warnMinutes);
}
