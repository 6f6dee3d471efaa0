#pragma once

#include <cstdint>
#include <optional>

// A bound on guessing the operator's password: after a few wrong passwords in
// a row every password is refused for a while, each further wrong one
// doubling the wait up to a ceiling, so that a customer with a script tries a
// handful of passwords an hour instead of thousands a second. The wait is
// never longer than the ceiling: a customer who guesses on purpose keeps the
// operator out for minutes at most. Times are milliseconds on a clock that
// never goes back (the service's elapsed-time clock).
class PasswordGuesses final
{
public:
    struct Limits
    {
        int freeGuesses = 5; // wrong ones in a row before the first wait
        std::int64_t firstWaitMs = 15'000;
        std::int64_t longestWaitMs = 240'000;
    };

    PasswordGuesses() = default;
    explicit PasswordGuesses(const Limits& limits) : m_limits(limits) {}

    // How long every password is still refused at nowMs; nothing when a
    // password may be tried.
    std::optional<std::int64_t> waitLeftMs(std::int64_t nowMs) const;
    // A wrong password was given at nowMs.
    void wrong(std::int64_t nowMs);
    // The right password was given: the count starts again.
    void right();

    int wrongInARow() const { return m_wrongInARow; }

private:
    Limits m_limits;
    int m_wrongInARow = 0;
    std::int64_t m_refusedUntilMs = 0;
};
