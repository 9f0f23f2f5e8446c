// zlist: a counted table of owned string slots.
#pragma once

#include "zapp/runtime.h"
