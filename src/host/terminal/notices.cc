// Start-up lines straight to standard error.
#include "host/terminal/notices.h"

#include <unistd.h>

#include "host/base/encoding.h"
#include "host/terminal/terminal.h"

namespace {

// Borrowed, not owned: the string must stay alive until captureStartNotices replaces it or clears
// it with nullptr.
std::string* startCapture = nullptr;

}  // namespace

void sayAtStart(const std::string& utf8Line) {
  // The newline joins after escaping, so it stays a real line end.
  std::string line = escapeControls(utf8Line) + "\n";
  if (startCapture != nullptr) {
    *startCapture += line;
    return;
  }
  writeAllBytes(STDERR_FILENO, line.data(), line.size());
}

void captureStartNotices(std::string* capture) { startCapture = capture; }
