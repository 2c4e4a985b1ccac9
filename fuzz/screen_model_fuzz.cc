// The screen emulation on any console byte stream: the cursor stays on the screen, every
// double-byte character fills exactly two cells, and a stream fed in two pieces leaves the
// same screen as the stream fed at once.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "host/terminal/screen_model.h"

namespace {

ScreenModel whole;
ScreenModel split;

bool isLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

void checkInvariants(const ScreenModel& screen) {
  FUZZ_CHECK(screen.rows() == 20 || screen.rows() == 25);
  FUZZ_CHECK(screen.cursorColumn() >= 1 && screen.cursorColumn() <= ScreenColumns);
  FUZZ_CHECK(screen.cursorRow() >= 1 && screen.cursorRow() <= screen.rows());
  for (int row = 1; row <= ScreenMaxRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell& c = screen.cell(column, row);
      FUZZ_CHECK(c.width <= 2);
      if (c.width == 2) {
        FUZZ_CHECK(column < ScreenColumns);
        FUZZ_CHECK(screen.cell(column + 1, row).width == 0);
        FUZZ_CHECK(isLead(c.first) && isTrail(c.second));
      } else if (c.width == 0) {
        FUZZ_CHECK(column > 1 && screen.cell(column - 1, row).width == 2);
      }
    }
    FUZZ_CHECK(screen.rowBytes(row).size() == ScreenColumns);
  }
}

bool sameScreen(const ScreenModel& a, const ScreenModel& b) {
  if (a.rows() != b.rows() || a.cursorColumn() != b.cursorColumn() || a.cursorRow() != b.cursorRow() ||
      a.cursorVisible() != b.cursorVisible() || a.currentAttribute() != b.currentAttribute()) {
    return false;
  }
  for (int row = 1; row <= ScreenMaxRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell& x = a.cell(column, row);
      const ScreenCell& y = b.cell(column, row);
      if (x.first != y.first || x.second != y.second || x.width != y.width || x.attribute != y.attribute) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The first byte chooses where the stream is cut for the split feed; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  const size_t cut = length == 0 ? 0 : data[0] % (length + 1);
  whole.reset();
  split.reset();
  whole.feed(stream, length);
  split.feed(stream, cut);
  checkInvariants(split);
  split.feed(stream + cut, length - cut);
  checkInvariants(whole);
  FUZZ_CHECK(sameScreen(whole, split));
  (void)whole.text();  // the text form decodes every cell
  return 0;
}
