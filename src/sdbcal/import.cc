// sdbcal's "import" command (placeholder until the importer lands).
#include "sdbcal/import.h"

#include <cstdio>

int importCommand(const std::vector<std::string>& args) {
  (void)args;
  std::fputs("sdbcal import: not built yet\n", stderr);
  return 2;
}
