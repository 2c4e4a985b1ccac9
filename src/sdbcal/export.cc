// sdbcal's export (being written).
#include "sdbcal/export.h"

const char* const exportUsage = "usage: sdbcal export [--from DATE] [--to DATE] [FILE...]\n";

int exportCommand(const std::vector<std::string>& args, std::string& errors) {
  (void)args;
  errors += "sdbcal export: not built yet\n";
  return 2;
}
