// Reading the configuration file SDB.ENV and the command line: file slots, switches,
// attribute tables and column starts.
#include "shell/config.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "data/run_state.h"
#include "data/text_helpers.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/terminal/console_out.h"
#include "shell/file_set.h"
#include "shell/first_run.h"

namespace {

// A configuration line is read up to this many bytes; the rest of a longer line is skipped.
constexpr size_t ConfigLineMax = 255;

bool lineModeSwitch = false;  // "M" with 1 or 2 was applied

// One numeric section: where its numbers go and how many it takes.
struct NumberSection {
  int16_t* entries;
  int first;  // index of the entry the first number goes to
  int limit;
};

// Reads the next line of the configuration file into line: it ends at LF, CR and 0 bytes are
// dropped, bytes past 255 are skipped. False when the file has no more lines.
bool readConfigLine(TextFile& file, CountedString& line) {
  line.clear();
  if (textAtEnd(file)) return false;
  while (!textAtEnd(file)) {
    uint8_t c = textReadByte(file);
    if (c == 0x0A) break;
    if (c == 0x0D || c == 0x00) continue;
    if (line.size() < ConfigLineMax) line.push_back(static_cast<char>(c));
  }
  return true;
}

// The lines of the usage text (Shift-JIS).
const char* const UsageLines[] = {
    // 簡易ｽｹｼﾞｭｰﾙ･ﾃﾞｰﾀﾍﾞｰｽ SDB ver 0.16 (92/1/22)
    "\x8a\xc8\x88\xd5\xbd\xb9\xbc\xde\xad\xb0\xd9\xa5\xc3\xde\xb0\xc0\xcd\xde\xb0\xbd"
    " SDB ver "
    "0.16 (92/1/22)",
    "",
    "  SDB [file names] [-sw]",
    "    -?:  Help",
    "    -X:  Non Edit",
    "    -Mn: Line mode",
    "    -Wn: Week width",
    "    -Dn: Date width",
    "    -.n: Base Date",
    "    -C: Cursor control",
    "    -N: Normal CRT",
};

// Sets stop to a message that ends the start-up normally; false, for the caller to return.
bool stopWith(ConfigStop& stop, std::vector<std::string> lines) {
  stop = ConfigStop{};
  stop.lines = std::move(lines);
  return false;
}

// Sets stop to a fatal end with this error number and report; false.
bool stopFatally(ConfigStop& stop, int code, const std::string& report) {
  stop = ConfigStop{};
  stop.code = code;
  stop.fatal = true;
  stop.lines = {report};
  return false;
}

// A file name expanded to the full path that a slot or configPath keeps. The path is never
// cut: a cut path would name a different file, so a longer one ends the start-up.
bool fullPathOf(const std::string& text, std::string& name, ConfigStop& stop) {
  name = expandFullPath(text);
  if (name.size() > CountedStringMax) {
    return stopFatally(stop, PathNotFound, "sdb: file name longer than 255 bytes: " + shownName(name));
  }
  return true;
}

// The low 16 bits of a number read from a configuration line.
int16_t lowWord(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// 32-bit addition that wraps around instead of overflowing.
int32_t wrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Reads the eight sections. A file that ends early ends the reading where it stands. False
// (why in stop) when a line ends the start-up.
bool readSections(TextFile& file, int16_t& slotCounter, ConfigStop& stop) {
  const NumberSection numberSections[4] = {
      {calendarAttributes, 1, 20},
      {screenAttributes, 1, 20},
      {spareAttributes, 1, 10},
      {columnStarts, 0, 8},
  };
  int section = 1;
  int count = 0;  // numbers read so far in a numeric section
  CountedString line;
  while (section <= 8 && readConfigLine(file, line)) {
    if (line.empty() || line[0] == ';') continue;
    bool sectionEnd = line[0] == '*';
    if (section <= 4) {
      if (sectionEnd) {
        ++section;
      } else if (section == 1) {
        if (!addFileSlot(slotCounter, line, stop)) return false;
      } else if (section == 2) {
        if (!fullPathOf(line, fileSlots[0].name, stop)) return false;
      } else if (section == 3) {
        if (!applySwitchText(line, stop)) return false;
      }
      continue;
    }
    // A "*" line is read as a number too (0) and then ends the section.
    const NumberSection& numbers = numberSections[section - 5];
    numbers.entries[numbers.first + count] = sectionEnd ? 0 : lowWord(textToNumber(line));
    ++count;
    if (sectionEnd || count == numbers.limit) {
      ++section;
      count = 0;
    }
  }
  return true;
}

// Sets configDirectory and configPath (SDB.ENV in $SDB, or the file an "=" argument names).
bool locateConfiguration(const std::vector<std::string>& arguments, ConfigStop& stop) {
  lineModeSwitch = false;
  configDirectory = withTrailingSeparator(hostEnvironment("SDB").value_or(""));
  if (!fullPathOf(configDirectory + "SDB.ENV", configPath, stop)) return false;
  if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] == '=') {
    return fullPathOf(joinPath(configDirectory, arguments[0].substr(1)), configPath, stop);
  }
  return true;
}

// Reads the file at configPath, then the file names and switches of arguments.
bool readConfigurationFile(const std::vector<std::string>& arguments, ConfigStop& stop) {
  // A device or a FIFO would be read for ever, or never: it is refused by name.
  if (fileKind(configPath) == FileKind::NotRegular) {
    return stopFatally(stop, AccessDenied,
                       "sdb: " + hostFileName(configPath) + " is not a regular file; it is not read");
  }
  TextFile file;
  if (!tryOpenTextRead(file, configPath)) {
    stopWith(stop, {configPath + " is not found."});
    stop.noConfiguration = true;
    return false;
  }
  int16_t slotCounter = 1;
  const bool read = readSections(file, slotCounter, stop);
  closeText(file);
  if (!read) return false;

  currentSlot = slotCounter;
  for (const std::string& argument : arguments) {
    char first = argument.empty() ? '\0' : argument[0];
    // "/" starts a switch as "-" does, but a name with a second "/" is an absolute path.
    bool absolutePath = first == '/' && argument.find('/', 1) != std::string::npos;
    if (first == '-' || (first == '/' && !absolutePath)) {
      if (!applySwitchText(argument.substr(0, CountedStringMax), stop)) return false;
    } else if (first != '=') {
      // File names from the command line are taken relative to the "SDB" directory.
      if (!addFileSlot(slotCounter, joinPath(configDirectory, argument), stop)) return false;
    }
  }
  if (currentSlot > 5 || fileSlots[currentSlot].name.empty()) currentSlot = 1;
  return true;
}

// Ends the start-up as stop says: the messages on standard output (and how to make a
// configuration file when there is none) and exit code 0, or the fatal end.
[[noreturn]] void endStartUp(const ConfigStop& stop, const std::vector<std::string>& arguments) {
  if (stop.fatal) fatalEnd(stop.code, stop.lines.front());
  for (const std::string& line : stop.lines) hostMessageLine(line);
  if (stop.noConfiguration) sayHowToMakeConfiguration(arguments);
  endProgram(0);
}

}  // namespace

void readConfiguration() {
  const std::vector<std::string>& arguments = hostArguments();
  ConfigStop stop;
  if (!locateConfiguration(arguments, stop)) endStartUp(stop, arguments);
  runLongOption(arguments);
  if (!readConfigurationFile(arguments, stop)) endStartUp(stop, arguments);
}

bool readConfigurationFrom(const std::vector<std::string>& arguments, ConfigStop& stop) {
  try {
    return locateConfiguration(arguments, stop) && readConfigurationFile(arguments, stop);
  } catch (const ProgramEnd& end) {
    // A read fault, reported where the host layer stops.
    std::string report = exitMessages();
    clearExitMessages();
    while (!report.empty() && report.back() == '\n') report.pop_back();
    return stopFatally(stop, end.code, report);
  }
}

bool addFileSlot(int16_t& slotCounter, const CountedString& text, ConfigStop& stop) {
  std::string name;
  if (!fullPathOf(text, name, stop)) return false;
  if (slotCounter > 5) return stopWith(stop, {"Too many files."});
  bool present = false;
  for (int i = 1; i < slotCounter; ++i) {
    if (fileSlots[i].name == name) present = true;
  }
  if (!present) fileSlots[slotCounter].name = name;
  ++slotCounter;
  return true;
}

bool applySwitchText(const CountedString& text, ConfigStop& stop) {
  for (size_t i = 1; i < text.size(); ++i) {
    char letter = text[i];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 'X') {
      nonEdit = true;
      continue;
    }
    if (letter == 'C') {
      cursorControl = true;
      continue;
    }
    if (letter == 'N') {
      normalConsole = true;
      continue;
    }
    int32_t n = textToInteger(text.substr(i + 1));
    switch (letter) {
      case '.':
        baseDate = wrappingSum(baseDate, n);
        return true;
      case 'M':
        if (n == 1) lastLine = 19;
        if (n == 2) lastLine = 24;
        if (n == 1 || n == 2) lineModeSwitch = true;
        return true;
      case 'W':
        // C++ keeps the sign of the sum in the remainder: -8 mod 7 gives -1.
        weekdayWindow.to = static_cast<int16_t>(wrappingSum(weekdayWindow.from, n) % 7);
        return true;
      case 'D':
        dateWindow.to = wrappingSum(dateWindow.from, n);
        return true;
      default:
        return stopWith(stop, std::vector<std::string>(std::begin(UsageLines), std::end(UsageLines)));
    }
  }
  return true;
}

bool lineModeChosen() { return lineModeSwitch; }

void printUsageLines() {
  for (const char* line : UsageLines) hostMessageLine(line);
}

void showUsage() {
  printUsageLines();
  endProgram(0);
}
