// The long options that work without a configuration file (--version, --help, --init) and
// the first-run help around a missing SDB.ENV.
#pragma once
#include <string>
#include <vector>

// Acts on the first argument that is exactly --version, --help or --init and ends the
// program; returns when there is none. configDirectory and configPath must be set: --init
// writes configPath.
void runLongOption(const std::vector<std::string>& arguments);

// Says on standard error how to make the configuration file that was not found.
void sayHowToMakeConfiguration(const std::vector<std::string>& arguments);

// The bytes of a starter SDB.ENV (Shift-JIS, CR LF) whose slot 1 is scheduleName.
std::string starterConfiguration(const std::string& scheduleName);
