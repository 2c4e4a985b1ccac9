// The exit code of a program end thrown by a piece of test code.
#pragma once
#include "host/base/end.h"

// The exit code of a ProgramEnd thrown by f, or -1 when none was thrown.
template <typename F>
int endCodeOf(F f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return -1;
}
