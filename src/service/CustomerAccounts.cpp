/*
 * Picks from the login sessions the uids whose desktop is to be ended, leaving out root, named
 * operators and uids already taken before asking isCustomer.
 */
#include "service/CustomerAccounts.h"

namespace {

const QString kSeat = QStringLiteral("seat0");
// Debian's login.defs: ordinary users between UID_MIN and UID_MAX.
constexpr uint kFirstUserUid = 1000;
constexpr uint kLastUserUid = 59999;

bool isCustomer(const LoginSession& session, const QStringList& customers)
{
    // A named list replaces the seat and uid-range test entirely: a listed user counts on any
    // seat, and an unlisted one never does.
    if (!customers.isEmpty())
        return customers.contains(session.user);
    return session.seat == kSeat && session.uid >= kFirstUserUid && session.uid <= kLastUserUid;
}

} // namespace

QList<uint> customerAccounts(const QList<LoginSession>& sessions, const QStringList& customers,
                             const QStringList& operators)
{
    QList<uint> uids;
    for (const LoginSession& session : sessions) {
        if (session.uid == 0 || operators.contains(session.user) || uids.contains(session.uid))
            continue;
        if (isCustomer(session, customers))
            uids.append(session.uid);
    }
    return uids;
}
