#pragma once

#include <string>
#include <string_view>

// A ticket's code as the counter prints it: ten characters of an alphabet
// without 0/O nor 1/I/L to mistake (the server's lurn_sell_ticket makes them).
inline constexpr int kTicketCodeLength = 10;

// The code in what a customer typed (UTF-8), once spaces, dashes and small
// letters are taken out; empty when it cannot be a ticket's code at all. A
// password that is no code is never sent to be redeemed: it would cost the
// station one of its few wrong codes a minute, and tell the server a password.
std::string ticketCodeFromTyped(std::string_view typed);
