/*
 * Gives the two program-wide address strings their one definition and storage.
 */
#include "watch/LastAddresses.h"

QString LastIEAddress;
QString LastFireFoxAddress;
