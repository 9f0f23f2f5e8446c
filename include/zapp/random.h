// Pseudo-random numbers and the natural cubic spline.
#pragma once

#include "zapp/runtime.h"
