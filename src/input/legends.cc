// The key legends of the input contexts on the guide panel.
#include "input/legends.h"

#include "console/screen.h"
#include "data/run_state.h"
#include "select/guide.h"

namespace {

constexpr int LegendRows = 7;  // rows 2 to 8 of the guide panel

// A context's legend lines for rows 2 to 8; nullptr leaves a row empty. The arrows are
// double-byte characters, so every "=" stands in column 63.
const char* const referenceLegends[LegendRows] = {
    "\x8e\x51\x8f\xc6::",                     // 参照::
    "Return  =\x8c\x88\x92\xe8",              // Return  =決定
    "Escape  =\x8e\xe6\x8f\xc1",              // Escape  =取消
    "\x81\xaa\x81\xab    =\x91\x49\x91\xf0",  // ↑↓    =選択
    nullptr,
    nullptr,
    nullptr,
};

const char* const textInputLegendLines[LegendRows] = {
    "\x95\xb6\x8e\x9a\x93\xfc\x97\xcd::",                      // 文字入力::
    "Return  =\x8c\x88\x92\xe8",                               // Return  =決定
    "Escape  =\x8e\xe6\x8f\xc1",                               // Escape  =取消
    "\x81\xa9\x81\xa8    =\xbe\xd9\x93\xe0\x88\xda\x93\xae",   // ←→    =ｾﾙ内移動
    "Del     =\x8d\xed\x8f\x9c",                               // Del     =削除
    "BS      =\x8c\xe3\x91\xde",                               // BS      =後退
    "\x81\xaa\x81\xab    =\x8c\x88\x92\xe8&\x88\xda\x93\xae",  // ↑↓    =決定&移動
};

const char* const cellOperationLegends[LegendRows] = {
    "\xbe\xd9\x91\x80\x8d\xec::",                                 // ｾﾙ操作::
    "\x81\xa9\x81\xaa\x81\xab\x81\xa8=\xbe\xd9\x88\xda\x93\xae",  // ←↑↓→=ｾﾙ移動
    "Return  =\xbe\xd9\x95\xd2\x8f\x57",                          // Return  =ｾﾙ編集
    "ESC     =\x8f\x49\x97\xb9",                                  // ESC     =終了
    nullptr,
    nullptr,
    nullptr,
};

// Clears the panel and writes a context's legend lines from row 2 down.
void drawLegends(const char* const (&lines)[LegendRows]) {
  clearGuidePanel();
  for (int i = 0; i < LegendRows; i++) {
    if (lines[i] != nullptr) guideLine(static_cast<int16_t>(i + 2), lines[i]);
  }
}

}  // namespace

void showLegends(GuideContext context) {
  setAttribute(-1);
  switch (context) {
    case GuideContext::Reference:
      drawLegends(referenceLegends);
      break;
    case GuideContext::TextInput:
      drawLegends(textInputLegendLines);
      break;
    case GuideContext::CellOperation:
      drawLegends(cellOperationLegends);
      break;
    case GuideContext::Conditions:
      showConditions(0);
      break;
  }
  // A field being edited is drawn in the table's cell attribute from here on.
  setAttribute(screenAttributes[CellAttribute]);
}

void textInputLegends(bool on) { showLegends(on ? GuideContext::TextInput : GuideContext::Conditions); }
