#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One payment the counter takes for a station's session (a row of
// `payments`): by default the session's cost; another amount needs a reason.
struct Payment
{
    QString sessionId;
    QString station;
    std::int64_t amount = 0;
    std::int64_t sessionCost = 0;
    QString reason; // empty when the amount is the session's cost
};

// The longest reason the server keeps.
constexpr int kMaxChargeReasonLength = 500;

// What the clerk typed, checked: the amount to charge, or why not.
struct ChargeCheck
{
    std::optional<std::int64_t> amount;
    QString problem; // Spanish (translated), empty when the charge may go
    // The amount differs from the session's cost: a reason is asked for.
    bool needsReason = false;
};

// amountText: empty charges the session's cost; otherwise a whole number,
// with or without the locale's thousands separators (1.500 or 1500 in
// Spanish), 0 or more and at most what a station can cost in a day. reason:
// required (not blank) when the amount is not the session's cost, and kept
// without its surrounding spaces.
ChargeCheck checkCharge(const QString& amountText, std::int64_t sessionCost, const QString& reason);
