// Replacements of malloc, calloc and realloc that end the process when the allocator has no
// memory left. The program never writes a file in place (a temporary file is renamed over the
// old one once it is complete), so ending here leaves every file whole: at worst a temporary
// file stays behind, which the next save removes.
#include "host/base/allocation_exit.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

const char* failureReport = "out of memory\n";

}  // namespace

void setAllocationFailureReport(const char* line) { failureReport = line; }

// AddressSanitizer and ThreadSanitizer bring allocators of their own, which these would bypass.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SDB_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SDB_OWN_ALLOCATOR 1
#endif
#endif

#ifndef SDB_OWN_ALLOCATOR
namespace {

[[noreturn]] void allocationFailed() {
  const size_t length = std::strlen(failureReport);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, failureReport, length);
  _exit(1);
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (p == nullptr && size != 0) allocationFailed();
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) allocationFailed();
  return p;
}

// realloc(p, 0) frees and may return null: only a failed growth ends the process.
void* realloc(void* old, size_t size) {
  void* p = __libc_realloc(old, size);
  if (p == nullptr && size != 0) allocationFailed();
  return p;
}
}
#endif
