#pragma once

#include <QtGlobal>

// True when the process at the other end of the connected Unix socket runs as this user,
// by the credentials the kernel recorded at connect time.
bool peerIsThisUser(qintptr socketDescriptor);
