// Command-line arguments and environment variables, converted to Shift-JIS at the boundary.
#pragma once
#include <optional>
#include <string>
#include <vector>

// The program's arguments (without the program name), each converted from the locale's
// encoding to Shift-JIS; an argument that does not convert is kept byte for byte.
const std::vector<std::string>& hostArguments();

// The value of an environment variable in Shift-JIS, or nothing when it is not set.
std::optional<std::string> hostEnvironment(const char* name);

// Sets what the two functions above return (the real entry from argv, tests from a script).
void setHostArguments(std::vector<std::string> sjisArguments);
void setHostEnvironment(const char* name, std::optional<std::string> sjisValue);
void clearHostEnvironment();  // back to the process environment
