#pragma once
// Where a program's start-up spends its time: with VELMORA_STARTUP_TRACE set, each mark
// writes "startup: <ms> <what>" to standard error, <ms> on the monotonic clock (the same
// clock a parent reads before starting the process), so that the steps between marks and
// the time before main can be told apart. Without the variable a mark costs one test.

namespace vmo {

void startupMark(const char* what);

} // namespace vmo
