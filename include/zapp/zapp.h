// Everything the library offers, for applications that want one include.
#pragma once

#include "zapp/runtime.h"
#include "zapp/shell.h"
#include "zapp/threads.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"
#include "zapp/wildcards.h"
#include "zapp/sort.h"
#include "zapp/zlist.h"
#include "zapp/random.h"
#include "zapp/app.h"
#include "zapp/files.h"
#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "zapp/popup_text.h"
#include "zapp/textwin.h"
#include "zapp/viewers.h"
