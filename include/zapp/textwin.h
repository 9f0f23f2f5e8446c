// Scrolling text widget and drawing context.
#pragma once

#include "zapp/runtime.h"
