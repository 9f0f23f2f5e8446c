// The zdialog engine: building dialogs from widget descriptions, running them, their values, positions and remembered inputs.
#pragma once

#include "zapp/runtime.h"
