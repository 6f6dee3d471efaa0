#pragma once

#include "service/LoginSessions.h"

#include <QList>
#include <QStringList>

// The accounts whose desktop the end of a countdown takes: the customers the
// operator named (lurnd.conf "Clientes") that have a login anywhere; when none
// are named, every ordinary account (uid 1000 to 59999) with a login on seat0.
// Never root, never an account named as an operator's ("Operadores"), whatever
// the lists say: ending the operator's own desktop is never what they meant.
// Each uid once, in the order of first appearance.
QList<uint> customerAccounts(const QList<LoginSession>& sessions, const QStringList& customers,
                             const QStringList& operators);
