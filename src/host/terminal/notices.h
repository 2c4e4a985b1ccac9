// Lines for standard error said at once during start-up, before the screen opens, so that
// they stand in the terminal's normal flow beside the shell's prompt.
#pragma once
#include <string>

// Writes one UTF-8 line (control bytes escaped, a newline added) to standard error now, or to
// the capture.
void sayAtStart(const std::string& utf8Line);

// With a string, the lines go there instead of standard error (tests); nullptr ends that.
void captureStartNotices(std::string* capture);
