#pragma once

#include <QString>

#include <functional>

#include <sys/types.h>

// Puts an account's home back as the café set it: a fresh copy of the
// template, made beside the home in a directory only root can enter, swapped
// in with one rename, and the old home deleted after. Runs as root on a
// tree the customer owned, so it never follows a symbolic link, never
// crosses into another file system and never writes into a file it did not
// create: a link planted in the home, pointing at /etc or at another
// account's files, is deleted as a link and its target stays untouched.
// Blocking disk work: call it off the event loop.
struct HomeTreeReset
{
    QString home;        // absolute; its parent holds the scratch copy
    QString templateDir; // copied in; its links are copied as links
    uid_t uid = 0;       // the owner of everything in the new home
    gid_t gid = 0;
    // Asked just before the swap, on the same thread: false (the customer
    // logged in while the copy was made) leaves the home as it was.
    std::function<bool()> stillIdle;
};

struct HomeTreeResult
{
    // The new home is in place.
    bool replaced = false;
    // Not replaced: why the home was left as it was. Replaced: what of the
    // old home could not be deleted (it stays beside, root's to look at).
    QString problem;
};

HomeTreeResult resetHomeTree(const HomeTreeReset& reset);
