# Sourced by scripts that run programs of a sanitizer build: the options of
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with
# `here` the source folder. Caller-given options come last and win.
#
# The toolkit's libraries are built without frame pointers, so the fast
# unwinder loses an allocation's stack at their first frame: our frames
# beneath them would be missing from a leak report, and a suppression by
# function name could neither match a toolkit cache nor spare our leaks.
# The full unwinder (64 frames, so that the deep stacks of GTK's modal
# dialogs reach a named frame) costs about half as much time again.
#
# GLib before 2.76 hands out GObject instances from its slice allocator's
# large blocks, which stay reachable: a widget never destroyed would not
# count as leaked. G_SLICE=always-malloc gives every instance its own block.
export G_SLICE=always-malloc
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="detect_odr_violation=0:abort_on_error=0:fast_unwind_on_malloc=0:malloc_context_size=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
