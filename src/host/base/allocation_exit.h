// For a program that links C libraries which do not survive a failed allocation (they
// dereference the null pointer, or abort): every failed malloc, calloc or realloc, the C++
// runtime's included, ends the process at once with a fixed report and exit status 1.
// Linked only into such a program (sdbcal), never into sdb, which has its own way out.
#pragma once

// The line written to standard error when an allocation fails (a string that lives for the
// whole run; it is written without allocating).
void setAllocationFailureReport(const char* line);
