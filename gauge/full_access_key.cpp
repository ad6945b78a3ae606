/*
 * Holds the program-wide key, which counts as unset until the host supplies it.
 */
#include "gauge/full_access_key.h"

bool g_fullAccessKeySet = false;
FullAccessKey g_fullAccessKey = {0, 0};
