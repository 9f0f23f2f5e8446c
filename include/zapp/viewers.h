// Help-document viewer and audit, log, text and web-page viewers.
#pragma once

#include "zapp/runtime.h"
