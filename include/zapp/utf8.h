// UTF-8 walking and validation, number parsing with status codes, number formatting.
#pragma once

#include "zapp/runtime.h"
