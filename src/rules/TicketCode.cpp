#include "rules/TicketCode.h"

namespace {

constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// Longer than any code with its dashes and spaces, shorter than a pasted novel.
constexpr std::size_t kLongestTyped = 40;

} // namespace

std::string ticketCodeFromTyped(std::string_view typed)
{
    if (typed.size() > kLongestTyped)
        return {};
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-')
            continue;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (kAlphabet.find(c) == std::string_view::npos)
            return {};
        code += c;
    }
    return code.size() == std::size_t(kTicketCodeLength) ? code : std::string();
}
