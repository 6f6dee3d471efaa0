#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

// The rules of the counter's start dialog, apart from its widgets: what an
// amount buys, how a rate reads, and whether a warning lead fits the session.

// The station's two rates (per hour), as it reports them; nothing for a
// rate it does not report.
struct StationRates
{
    std::optional<std::int64_t> rate1, rate2;

    std::optional<std::int64_t> chosen(bool secondRate) const { return secondRate ? rate2 : rate1; }
};

// The time an amount buys at ratePerHour, in whole minutes rounded down
// (the customer never gets time not paid for), at most the longest countdown
// a station runs (23:59). Nothing when the rate is unknown or not positive, or
// the amount is negative.
std::optional<std::int64_t> minutesForAmount(std::int64_t amount,
                                             std::optional<std::int64_t> ratePerHour);

// "Tarifa 1 (3.600/h)": the rate's number and its amount per hour in the
// locale's writing, or "Tarifa 1" alone when the station does not report it.
// mnemonic puts the & before the number, for a radio button.
QString rateLabel(int which, std::optional<std::int64_t> ratePerHour, const QLocale& locale,
                  bool mnemonic = false);

// "1 h 15 min", "45 min", "0 min".
QString minutesText(std::int64_t minutes);

// Why a warning lead of warnMinutes does not fit a session of sessionSeconds
// (a lead as long as the session or longer would come up at its start), or
// an empty text when it fits. No warning (0) always fits.
QString warningProblem(int warnMinutes, std::int64_t sessionSeconds);
