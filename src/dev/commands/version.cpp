// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

// The build number zarvo's own version screen gives.
#define ZARVO_DEV_BUILD "build #5"

extern const char devBuild[] = ZARVO_DEV_BUILD;
// ZARVO_VERSION is CMake's project version, given to this file alone.
extern const char versionScreen[] =
    "zarvo-dev (Zarvo) " ZARVO_VERSION " " ZARVO_DEV_BUILD "\n"
    "Copyright (c) 2026 the Zarvo authors\n";
