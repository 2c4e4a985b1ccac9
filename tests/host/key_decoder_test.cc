// The key decoder: terminal byte sequences in, DOS key bytes out; the escape time is passed in.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two bytes of an extended key.
std::string ext(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Feeds all bytes, then lets the escape time pass, and returns every key byte produced.
std::string decode(const std::string& bytes) {
  // A new decoder for each call, so no held bytes or elapsed time pass from one table row to the
  // next.
  KeyDecoder decoder;
  // The loop goes by the string's length, so a 0 byte in the middle of an input is fed like any
  // other.
  for (char b : bytes) decoder.add(static_cast<uint8_t>(b));
  // Without this step a trailing escape would stay held. For two escapes in a row, the second one
  // settles the first as a key, and only the elapsed time releases the second.
  decoder.timeout(EscapeTimeMs);
  return decoder.takeAll();
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits only.
struct KeyCase {
  const char* name;
  // A literal converted to a string stops at its first 0 byte, so an input that contains one has
  // to be built with an explicit length, as in NulDropped.
  std::string input;
  // The complete output, with an extended key as two bytes: 0, then its scan code.
  std::string expected;
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, Decode) {
  // Comparing gtest's printed forms puts control, 0 and Shift-JIS bytes into a failure message as
  // escapes.
  EXPECT_EQ(testing::PrintToString(decode(GetParam().input)), testing::PrintToString(GetParam().expected));
}

// A hex escape in a literal takes in every hex digit after it. That is why EscapeThenDigit writes
// the escape in octal, which ends after three digits, and why MixedText and BrokenUtf8Dropped
// split their literals before a letter that is also a hex digit. In BrokenUtf8Dropped, two bytes
// of an unfinished character are given up when A arrives, A itself is kept, and the stray byte
// after it gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    testing::Values(
        // Cursor keys in the CSI and SS3 forms, with and without modifiers.
        KeyCase{"UpCsi", "\x1b[A", ext(ScanUp)}, KeyCase{"UpSs3", "\x1bOA", ext(ScanUp)},
        KeyCase{"DownRightLeft", "\x1b[B\x1bOC\x1b[D", ext(ScanDown) + ext(ScanRight) + ext(ScanLeft)},
        KeyCase{"CtrlLeftXterm", "\x1b[1;5D", ext(ScanCtrlLeft)},
        KeyCase{"CtrlRightXterm", "\x1b[1;5C", ext(ScanCtrlRight)},
        KeyCase{"CtrlLeftOldForm", "\x1b[5D", ext(ScanCtrlLeft)},
        KeyCase{"CtrlRightSs3Modifier", "\x1bO5C", ext(ScanCtrlRight)},
        KeyCase{"CtrlShiftLeft", "\x1b[1;6D", ext(ScanCtrlLeft)},
        KeyCase{"CtrlLeftRxvt", "\x1bOd", ext(ScanCtrlLeft)},
        KeyCase{"CtrlRightRxvt", "\x1bOc", ext(ScanCtrlRight)},
        KeyCase{"ShiftUpIsUp", "\x1b[1;2A", ext(ScanUp)},
        KeyCase{"AltLeftIsLeft", "\x1b[1;3D", ext(ScanLeft)}, KeyCase{"ShiftUpRxvt", "\x1b[a", ext(ScanUp)},
        KeyCase{"CtrlUpRxvt", "\x1bOa", ext(ScanUp)},
        // The editing block.
        KeyCase{"PageUpDown", "\x1b[5~\x1b[6~", ext(ScanPageUp) + ext(ScanPageDown)},
        KeyCase{"InsertDelete", "\x1b[2~\x1b[3~", ext(ScanInsert) + ext(ScanDelete)},
        KeyCase{"HomeEndVt", "\x1b[1~\x1b[4~", ext(ScanHome) + ext(ScanEnd)},
        KeyCase{"HomeEndRxvt", "\x1b[7~\x1b[8~", ext(ScanHome) + ext(ScanEnd)},
        KeyCase{"HomeEndCsi", "\x1b[H\x1b[F", ext(ScanHome) + ext(ScanEnd)},
        KeyCase{"HomeEndSs3", "\x1bOH\x1bOF", ext(ScanHome) + ext(ScanEnd)},
        KeyCase{"CtrlDeleteIsDelete", "\x1b[3;5~", ext(ScanDelete)},
        KeyCase{"RxvtModifiedForms", "\x1b[5^\x1b[2$\x1b[3@",
                ext(ScanPageUp) + ext(ScanInsert) + ext(ScanDelete)},
        KeyCase{"ShiftTab", "\x1b[Z", ext(ScanShiftTab)},
        // Function keys F1-F10.
        KeyCase{"F1ToF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
        KeyCase{"F1ModifiedXterm", "\x1b[1;2P", ext(0x3B)},
        KeyCase{"F1F5Vt", "\x1b[11~\x1b[15~", ext(0x3B) + ext(0x3F)},
        KeyCase{"F6F10Vt", "\x1b[17~\x1b[21~", ext(0x40) + ext(0x44)},
        KeyCase{"F1F5LinuxConsole", "\x1b[[A\x1b[[E", ext(0x3B) + ext(0x3F)},
        // Unknown sequences are dropped whole; what follows them is read normally.
        KeyCase{"F11Dropped", "\x1b[23~", ""}, KeyCase{"UnknownTildeDropped", "\x1b[99~a", "a"},
        KeyCase{"DeviceReportDropped", "\x1b[?1;2c", ""}, KeyCase{"KeypadCentreDropped", "\x1b[E\x1b[G", ""},
        KeyCase{"PasteMarkerDropped", "\x1b[200~x", "x"},
        // ESC and a byte that starts no sequence: the Escape key, then the byte.
        KeyCase{"EscapeThenLetter", "\x1bxy", "\x1bxy"}, KeyCase{"EscapeThenDigit", "\0331", "\0331"},
        KeyCase{"EscapeThenEnter", "\x1b\r", "\x1b\r"}, KeyCase{"EscapeThenBackspace", "\x1b\x7f", "\x1b\b"},
        KeyCase{"EscapeThenDoubleByte", "\x1b\xe3\x81\x82", "\x1b\x82\xa0"},
        KeyCase{"UnknownSs3Dropped", "\x1bOz", ""},
        KeyCase{"LongParametersDropped", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14~q", "q"},
        KeyCase{"ControlBreaksSequence", "\x1b[1\r", "\r"},
        KeyCase{"SequencesBetweenText", "a\x1b[Ab", "a" + ext(ScanUp) + "b"},
        KeyCase{"TwoEscapes", "\x1b\x1b", "\x1b\x1b"},
        KeyCase{"EscapeBeforeSequence", "\x1b\x1b[A", "\x1b" + ext(ScanUp)},
        // Plain keys.
        KeyCase{"EnterCr", "\r", "\r"}, KeyCase{"CtrlJIsLineFeed", "\n", "\n"},
        KeyCase{"KeypadEnter", "\x1bOM", "\r"}, KeyCase{"KeypadDigit", "\x1bOq\x1bOk", "1+"},
        KeyCase{"BackspaceDel", "\x7f", "\b"}, KeyCase{"BackspaceBs", "\b", "\b"}, KeyCase{"Tab", "\t", "\t"},
        KeyCase{"ControlCodesPass", "\x05\x18\x03\x13\x11\x16\x1a", "\x05\x18\x03\x13\x11\x16\x1a"},
        KeyCase{"NulDropped", std::string("a\0b", 3), "ab"}, KeyCase{"Ascii", "Az09 ~\\", "Az09 ~\\"},
        // Typed UTF-8 becomes Shift-JIS.
        KeyCase{"DoubleByte", "予", "\x97\x5c"}, KeyCase{"HalfWidthKatakana", "ｱ", "\xb1"},
        KeyCase{"MixedText", "A漢B",
                "A\x8a\xbf"
                "B"},
        KeyCase{"WaveDash", "〜", "\x81\x60"}, KeyCase{"NoShiftJisFormDropped", "é😀x", "x"},
        KeyCase{"BrokenUtf8Dropped",
                "\xe6\x97"
                "A\x97",
                "A"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, LoneEscapeWaitsForTheEscapeTime) {
  KeyDecoder decoder;
  decoder.add(0x1B);
  // An escape alone may be the Escape key or the start of a sequence, so it is held and no key is
  // offered yet.
  EXPECT_TRUE(decoder.waiting());
  EXPECT_FALSE(decoder.hasKey());
  // The argument is the time passed since the last call, not a total: the calls here add up, 10,
  // then EscapeTimeMs - 1, then EscapeTimeMs.
  decoder.timeout(10);
  EXPECT_EQ(decoder.waitLeft(), EscapeTimeMs - 10);
  decoder.timeout(EscapeTimeMs - 11);
  EXPECT_FALSE(decoder.hasKey());  // one millisecond short
  decoder.timeout(1);
  EXPECT_EQ(decoder.takeAll(), "\x1b");
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, SequenceInsideTheEscapeTimeIsAKey) {
  KeyDecoder decoder;
  decoder.add(0x1B);
  decoder.timeout(EscapeTimeMs - 1);
  decoder.add('[');
  // Nearly twice the escape time has now passed since the first byte, yet the sequence is still
  // open.
  decoder.timeout(EscapeTimeMs - 1);  // every byte starts the escape time again
  // The final byte completes the key at once, with no further timeout needed.
  decoder.add('B');
  EXPECT_EQ(decoder.takeAll(), ext(ScanDown));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtTimeout) {
  KeyDecoder decoder;
  for (char b : std::string("\x1b[1;")) decoder.add(static_cast<uint8_t>(b));
  // Unlike a lone escape, a sequence that has begun gives no key when its time runs out, not even
  // the Escape key.
  decoder.timeout(EscapeTimeMs);
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.waiting());
  // Had the held bytes survived, this letter would have ended them as a cursor-up sequence.
  decoder.add('A');  // read as a typed character again
  EXPECT_EQ(decoder.takeAll(), "A");
}

TEST(KeyDecoder, SecondEscapeRestartsTheWait) {
  KeyDecoder decoder;
  decoder.add(0x1B);
  // The steps of 20 work only while EscapeTimeMs is greater than 20; otherwise the first escape
  // would be released here.
  decoder.timeout(20);
  decoder.add(0x1B);
  // The second escape shows that the first began no sequence, so the first is ready without
  // waiting.
  EXPECT_EQ(decoder.takeKey(), 0x1B);
  // 40 ms after the first escape but only 20 after the second, which is the one that counts.
  decoder.timeout(20);
  EXPECT_FALSE(decoder.hasKey());
  decoder.timeout(EscapeTimeMs - 20);
  EXPECT_EQ(decoder.takeKey(), 0x1B);
}

TEST(KeyDecoder, KeysAreTakenOneByteAtATime) {
  KeyDecoder decoder;
  decoder.timeout(1000);  // nothing held: time alone gives nothing
  EXPECT_FALSE(decoder.hasKey());
  for (char b : std::string("\x1b[Dx")) decoder.add(static_cast<uint8_t>(b));
  // An extended key takes two calls, so a caller that reads 0 must call again for the scan code.
  EXPECT_EQ(decoder.takeKey(), 0);
  EXPECT_EQ(decoder.takeKey(), ScanLeft);
  EXPECT_EQ(decoder.takeKey(), 'x');
  EXPECT_FALSE(decoder.hasKey());
}

}  // namespace
