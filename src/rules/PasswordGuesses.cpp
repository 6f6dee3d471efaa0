#include "rules/PasswordGuesses.h"

#include <algorithm>

std::optional<std::int64_t> PasswordGuesses::waitLeftMs(std::int64_t nowMs) const
{
    if (nowMs >= m_refusedUntilMs)
        return std::nullopt;
    return m_refusedUntilMs - nowMs;
}

void PasswordGuesses::wrong(std::int64_t nowMs)
{
    ++m_wrongInARow;
    const int over = m_wrongInARow - m_limits.freeGuesses;
    if (over < 0)
        return;
    // Doubled once per wrong password past the free ones; the shift is bounded
    // so that a long series cannot overflow.
    std::int64_t wait = m_limits.firstWaitMs;
    for (int i = 0; i < over && wait < m_limits.longestWaitMs; ++i)
        wait *= 2;
    m_refusedUntilMs = nowMs + std::min(wait, m_limits.longestWaitMs);
}

void PasswordGuesses::right()
{
    m_wrongInARow = 0;
    m_refusedUntilMs = 0;
}
