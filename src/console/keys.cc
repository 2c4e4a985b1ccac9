// Key events: DOS key bytes folded into WordStar control codes and Shift-JIS pairs.
#include "console/keys.h"

#include "console/screen.h"
#include "data/run_state.h"
#include "host/base/sjis.h"
#include "host/terminal/keyboard.h"

namespace {

// The byte after a 0 byte and the control code it stands for: the PC-9801 key codes and the
// IBM PC scan codes in one table, whichever keyboard is attached.
struct ExtendedKey {
  uint8_t scanCode;
  uint8_t code;
};

const ExtendedKey extendedKeys[] = {
    {0x3A, CtrlE}, {0x48, CtrlE},  // up
    {0x3D, CtrlX}, {0x50, CtrlX},  // down
    {0x3B, CtrlS}, {0x4B, CtrlS},  // left
    {0x3C, CtrlD}, {0x4D, CtrlD},  // right
    {0x36, CtrlR}, {0x49, CtrlR},  // roll up / page up
    {0x37, CtrlC}, {0x51, CtrlC},  // roll down / page down
    {0x38, CtrlN}, {0x52, CtrlN},  // insert
    {0x39, CtrlG}, {0x53, CtrlG},  // delete
    {0x3E, CtrlL}, {0x47, CtrlL},  // home
    {0x3F, CtrlV}, {0x4F, CtrlV},  // help / end
    {0x73, CtrlA},                 // word left
    {0x74, CtrlF},                 // word right
    {0x0F, CtrlU},                 // back tab
};

}  // namespace

uint8_t foldExtendedKey(uint8_t scanCode) {
  for (const ExtendedKey& key : extendedKeys) {
    if (key.scanCode == scanCode) return key.code;
  }
  return 0;
}

uint8_t readKeyByte() { return hostReadKeyByte(); }

void readKey() {
  // With cursor control the cursor is visible only while the program waits for a key.
  if (cursorControl) showCursor(true);
  uint8_t b = readKeyByte();
  lastKey.code = b;
  if (b == 0) {
    lastKey.code = foldExtendedKey(readKeyByte());
    lastKey.trail = 0;
  } else if (isLeadByte(b)) {
    // The trail byte is taken as it comes, even when it is not a valid trail byte.
    lastKey.trail = readKeyByte();
  } else {
    lastKey.trail = 0;
  }
  if (cursorControl) showCursor(false);
}
