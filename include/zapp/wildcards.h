// Wildcard matching and file search.
#pragma once

#include "zapp/runtime.h"
