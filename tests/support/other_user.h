// Tests whose point the superuser's rights would hide (a file it may not read or write) run
// as the unprivileged user nobody when the suite runs as root: the test program runs that one
// test again in a child process under setpriv, and the child's verdict is the test's.
#pragma once

// The user and group the child runs as.
inline constexpr int UnprivilegedId = 65534;

// As root: runs the current test again as UnprivilegedId, records a failure unless it ran
// and passed there, and returns true (the caller then returns). As any other user: false, and
// the caller runs the test's body itself.
bool rerunAsUnprivilegedUser();
