/*
 * Checks what the clerk typed for a charge and decides the amount. checkCharge() trims the text
 * and takes the session's cost when it is empty. Otherwise it parses the text with wholeAmount(),
 * bounds it by the stored-cost limit, and then asks for a non-blank reason of limited length
 * whenever the amount differs from the cost. Each failure returns at once with only a translated
 * problem set, so a ChargeCheck carries an amount only when every rule passed.
 */
#include "console/ChargeRules.h"

#include "rules/StoredValueBounds.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace {

QString words(const char* text)
{
    // The "ChargeRules" context matches the QT_TRANSLATE_NOOP markers below, so the marked texts
    // are found in the catalogue.
    return QCoreApplication::translate("ChargeRules", text);
}

// A whole number as the clerk may type it: plain digits, or grouped by
// threes with the thousands separator of the console's language (1.500 in
// Spanish, 1,500 in English). Nothing for anything else (a sign, decimals,
// letters, a separator out of place).
std::optional<std::int64_t> wholeAmount(const QString& text)
{
    const QString separator = QLocale().groupSeparator();
    QString digits = text;
    if (!separator.isEmpty() && text.contains(separator)) {
        const QStringList groups = text.split(separator);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const qsizetype size = groups[i].size();
            // The first group takes 1 to 3 characters and every later group exactly 3. With a '.'
            // separator, "1.500" gives ["1","500"] and passes; "12.34" fails on "34"; ".500" fails
            // on its empty first group.
            if (i == 0 ? (size < 1 || size > 3) : size != 3)
                return std::nullopt;
        }
        digits = groups.join(QString());
    }
    // Eighteen digits at most keep the value at or below 999 999 999 999 999 999, under the int64
    // maximum, so the loop below cannot overflow.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (const QChar c : digits) {
        // Only ASCII digits pass; any other character, including one inside a group, rejects the
        // whole text.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

ChargeCheck checkCharge(const QString& amountText, std::int64_t sessionCost, const QString& reason)
{
    ChargeCheck check;
    const QString typed = amountText.trimmed();
    std::int64_t amount = sessionCost;
    if (!typed.isEmpty()) {
        // A leading minus gets its own message rather than the generic one for invalid text.
        if (typed.startsWith(QLatin1Char('-'))) {
            check.problem =
                words(QT_TRANSLATE_NOOP("ChargeRules", "El importe no puede ser negativo"));
            return check;
        }
        const std::optional<std::int64_t> value = wholeAmount(typed);
        if (!value) {
            check.problem = words(
                QT_TRANSLATE_NOOP("ChargeRules", "Importe inválido: escriba un número entero"));
            return check;
        }
        amount = *value;
    }
    // Parsed values are never negative, so amount < 0 only catches a negative sessionCost taken
    // for an empty field.
    if (amount < 0 || amount > kMaxStoredCost) {
        check.problem = words(QT_TRANSLATE_NOOP("ChargeRules", "Importe fuera de rango"));
        return check;
    }
    check.needsReason = amount != sessionCost;
    const QString why = reason.trimmed();
    if (check.needsReason && why.isEmpty()) {
        check.problem = words(QT_TRANSLATE_NOOP(
            "ChargeRules", "El importe no es el coste de la sesión: escriba el motivo"));
        return check;
    }
    // The limit applies to the trimmed reason and is checked even when no reason is needed.
    if (why.size() > kMaxChargeReasonLength) {
        check.problem = words(QT_TRANSLATE_NOOP("ChargeRules", "El motivo pasa de 500 caracteres"));
        return check;
    }
    check.amount = amount;
    return check;
}
