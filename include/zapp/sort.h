// Heap sorts, the parallel pointer sort, record sorts and binary searches.
#pragma once

#include "zapp/runtime.h"
