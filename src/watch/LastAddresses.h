#pragma once

#include <QString>

// The last address seen per browser side; empty at start-up.
extern QString LastIEAddress;
extern QString LastFireFoxAddress;
