// Threads, process-wide locks, lock files and timing.
#pragma once

#include "zapp/runtime.h"
