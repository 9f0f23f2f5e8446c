// String utilities: field extraction, option texts, bounded copies, trims and case, hashing.
#pragma once

#include "zapp/runtime.h"
