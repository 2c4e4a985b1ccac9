// Command-line arguments and environment variables in Shift-JIS, as the real entry or a test
// sets them.
#include "host/base/environment.h"

#include <cstdlib>
#include <map>

#include "host/base/paths.h"

namespace {

std::vector<std::string> arguments;
// Values that replace the process environment; nothing = the variable is unset.
std::map<std::string, std::optional<std::string>> environmentOverrides;

}  // namespace

const std::vector<std::string>& hostArguments() { return arguments; }

std::optional<std::string> hostEnvironment(const char* name) {
  auto found = environmentOverrides.find(name);
  if (found != environmentOverrides.end()) return found->second;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return sjisNameFromHost(value);
}

void setHostArguments(std::vector<std::string> sjisArguments) { arguments = std::move(sjisArguments); }

void setHostEnvironment(const char* name, std::optional<std::string> sjisValue) {
  environmentOverrides[name] = std::move(sjisValue);
}

void clearHostEnvironment() { environmentOverrides.clear(); }
