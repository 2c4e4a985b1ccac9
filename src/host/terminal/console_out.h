// Where the program's console byte stream goes: the PC-9801 screen emulation (rendered on a
// terminal, dumped as text, or read by tests) or, with the "N" switch, standard output as is.
#pragma once
#include <cstddef>
#include <string>

class ScreenModel;

// The console seam: receives the byte stream of the fast console channel.
struct ConsoleSink {
  virtual ~ConsoleSink() = default;
  virtual void send(const char* bytes, size_t count) = 0;
};

// Sends bytes of the fast console channel to the current sink (never fails).
void hostConsoleSend(const char* bytes, size_t count);

// Writes bytes to standard output untranslated (the "N" switch). False when the write failed.
bool hostStdoutWrite(const char* bytes, size_t count);

// Writes one message line of the configuration step (Shift-JIS) to standard output,
// converted to the locale's encoding, with a line end.
void hostMessageLine(const std::string& sjisLine);

// True once a message line could not be written (standard output full or closed): the run
// then cannot end as a success.
bool hostMessageLineFailed();

// Puts a sink in place; nullptr restores the default sink (the screen emulation).
void setConsoleSink(ConsoleSink* sink);

// Told by the program once its switches are read, before its first console output: in a
// non-edit run the screen emulation is not drawn on the terminal while the program runs;
// when it ends, its final screen is printed as a listing into the terminal's normal flow.
void hostSetNonEdit(bool nonEdit);

// The size of the terminal the screen emulation will be drawn on while the program runs;
// false when it is drawn on none (standard output is not a terminal, a non-edit run).
bool hostTerminalSize(int& columns, int& rows);

// The screen emulation that the default sink feeds.
ScreenModel& hostScreen();

// While capture is set (the test harness), standard output (both functions above) is
// appended to it instead of written; nullptr writes to the real standard output again.
void setStdoutCapture(std::string* capture);
// The capture in place, or nullptr (so that a nested capture can put it back).
std::string* currentStdoutCapture();
