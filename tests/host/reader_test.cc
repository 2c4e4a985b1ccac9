// The fast line reader against the byte-by-byte reading it stands for: the same lines for
// every kind of line end, long line, 0 byte and end mark, across block boundaries; the bytes
// after the end mark; and the change stamp, which must not depend on how the file is read.
#include "host/files/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

// The fixture runs both ways of reading on one scratch file. fastLines and slowLines each write
// the given bytes themselves before opening them, so a test passes only the content and compares
// the two lists of lines.
class Reader : public ::testing::Test {
 protected:
  // Each call writes to the same name, f.dat, so only the content of the latest call can be read
  // back.
  std::string write(const std::string& bytes) {
    const std::string name = scratch / "f.dat";
    writeFile(name, bytes);
    return name;
  }

  // The lines the reader hands out, and whether it saw bytes after the end mark.
  std::vector<std::string> fastLines(const std::string& bytes, bool* afterEnd = nullptr,
                                     FileStamp* stamp = nullptr) {
    LineReader reader;
    openLineReader(reader, write(bytes));
    std::vector<std::string> lines;
    // The end is asked for before each line, so an empty file gives no line at all rather than one
    // empty line.
    while (!readerAtEnd(reader)) {
      size_t length = 0;
      const char* line = readerNextLine(reader, length);
      // The string built from the pointer alone stops at the first 0 byte. Equal sizes therefore
      // show two things: the line is terminated right after its length, and no 0 byte from the
      // file is left inside it.
      EXPECT_EQ(std::string(line).size(), length) << "the line ends with its 0 byte";
      lines.emplace_back(line, length);
    }
    // The flag and the stamp are taken only after readerFinish, since both also concern bytes
    // behind the end mark, which the loop over the lines does not hand out.
    FileStamp finished = readerFinish(reader);
    if (afterEnd != nullptr) *afterEnd = reader.bytesAfterEnd;
    if (stamp != nullptr) *stamp = finished;
    return lines;
  }

  // The lines of byte-by-byte reading: LF ends a line, CR and 0 are dropped, 0x1A ends the
  // file, a line is at most 1023 bytes.
  std::vector<std::string> slowLines(const std::string& bytes) {
    TextFile file;
    openTextRead(file, write(bytes));
    std::vector<std::string> lines;
    while (!textAtEnd(file)) {
      std::string line;
      // The limit counts kept bytes and is tested before the next read. After 1023 letters the CR
      // LF is still unread and becomes an empty line of its own; after 1022 letters it is consumed
      // with them. 5000 letters give four lines of 1023 and one of 908.
      while (!textAtEnd(file) && line.size() < 1023) {
        const uint8_t c = textReadByte(file);
        if (c == '\n') break;
        if (c != 0 && c != '\r') line += static_cast<char>(c);
      }
      lines.push_back(line);
    }
    closeText(file);
    return lines;
  }

  ScratchDir scratch{"sdb-reader-"};
};

TEST_F(Reader, GivesTheLinesOfByteByByteReading) {
  // As 1048576 is 1025 * 1023 + 1, cutting one byte off leaves exactly 1025 full lines, so in the
  // case of the split CR LF the line end also follows a full line and gives an empty one.
  const std::string big(1 << 20, 'b');  // the reader's block size
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Strings with a 0 byte inside are built with an explicit length, because the literal alone
  // would be cut at the first 0.
  const Case cases[] = {
      {"empty", ""},
      {"CR LF and LF", "one\r\ntwo\nthree\r\n"},
      {"no line end at the end", "one\r\ntwo"},
      {"CR at the very end", "one\r"},
      {"CR inside", "o\rne\r\n\r\r\ntwo\n"},
      {"0 bytes", std::string("a\0b\r\n\0\n", 7)},
      {"empty lines", "\n\r\n\n"},
      {"CR LF across 64-byte words", std::string(63, 'a') + "\r\nb\n" + std::string(62, 'c') + "\r\n"},
      {"CR at a word's end without LF", std::string(63, 'a') + "\rb\n" + std::string(127, 'c') + "\r\r\n"},
      {"1022 bytes", std::string(1022, 'a') + "\r\n" + "x"},
      {"1023 bytes", std::string(1023, 'a') + "\r\n" + "x"},
      {"1023 bytes LF", std::string(1023, 'a') + "\n" + "x"},
      {"1024 bytes", std::string(1024, 'a') + "\r\n"},
      {"5000 bytes", std::string(5000, 'a') + "\r\n"},
      {"1023 bytes with a CR inside", std::string(600, 'a') + "\r" + std::string(423, 'a') + "\r\n"},
      {"end mark", "one\r\ntw\x1ao\r\nthree\r\n"},
      {"end mark first",
       "\x1a"
       "one\r\n"},
      {"end mark after a line end", "one\r\n\x1a"},
      {"line across the block end", big.substr(0, (1 << 20) - 3) + "\r\nabc\r\ndef\r\n"},
      {"CR LF split by the block end", big.substr(0, (1 << 20) - 1) + "\r\nabc\n"},
      {"end mark in the second block", big + "x\r\ny\x1az\r\n"},
      {"0 byte in the second block", big + std::string("x\0y\r\nz", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fastLines(c.bytes), slowLines(c.bytes));
  }
  // Random files of short and long lines with every odd byte the format knows.
  std::mt19937 random(11);
  const char odd[] = {'\r', '\n', '\0', '\x1a', 'a', ' ', '\x82'};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    // About a third of the files are longer than one block, by up to 4999 bytes; the others aim at
    // less than 6000 bytes, possibly none.
    const size_t size = random() % 3 == 0 ? (1 << 20) + random() % 5000 : random() % 6000;
    while (bytes.size() < size) {
      // Of 100 draws, 3 add a lone CR, LF, 0 or end mark, 7 a CR LF, 1 a run of up to 1099 letters
      // that can pass the line limit, and 89 a plain character.
      const int r = static_cast<int>(random() % 100);
      if (r < 3)
        bytes += odd[random() % 4 == 0 ? 3 : random() % 3];
      else if (r < 10)
        bytes += "\r\n";
      else if (r < 11)
        bytes += std::string(random() % 1100, 'L');
      else
        bytes += odd[4 + random() % 3];
    }
    SCOPED_TRACE(round);
    ASSERT_EQ(fastLines(bytes), slowLines(bytes));
  }
}

TEST_F(Reader, NotesBytesAfterTheEndMark) {
  struct Case {
    const char* name;
    std::string bytes;
    bool afterEnd;
  };
  // Only line ends, and one more mark as the very last byte, may follow the mark without setting
  // the flag. In the last case the x comes after more than a block of line feeds, so looking at
  // the first block alone would miss it.
  const Case cases[] = {
      {"no mark", "one\r\n", false},
      {"a lone final mark", "one\r\n\x1a", false},
      {"line ends after the mark", "one\x1a\r\n\n", false},
      {"line ends and a final mark", "one\x1a\r\n\x1a", false},
      {"text after the mark", "one\r\n\x1atwo\r\n", true},
      {"a blank after the mark", "one\x1a ", true},
      {"two marks then text",
       "one\x1a\x1a"
       "x",
       true},
      {"a mark inside line ends", "one\x1a\r\x1a\n", true},
      {"text far after the mark", "one\x1a" + std::string((1 << 20) + 10, '\n') + "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool afterEnd = false;
    fastLines(c.bytes, &afterEnd);
    EXPECT_EQ(afterEnd, c.afterEnd);
  }
}

TEST_F(Reader, TheStampIsThatOfTheFileHoweverItIsRead) {
  std::string bytes;
  std::mt19937 random(3);
  // Each round adds a letter and one of seven bytes; index 6 is the literal's own terminating 0,
  // so 0 bytes get into the file too.
  for (int i = 0; i < 3 * (1 << 20) / 7; ++i)
    bytes += static_cast<char>('a' + random() % 26), bytes += "bc\r\n\x82\x9f"[i % 7];
  // The literal is split because the a of "after" would otherwise be read as another hex digit of
  // \x1a.
  bytes +=
      "tail\x1a"
      "after";
  FileStamp fast;
  fastLines(bytes, nullptr, &fast);
  const FileStamp onDisk = fileStamp(write(bytes));
  EXPECT_EQ(fast, onDisk);
  EXPECT_EQ(fast.size, bytes.size());
  // Pieces of any size give the same hash; a changed or moved byte gives another.
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t whole = stampHashAdd(StampHashStart, 0, data, bytes.size());
  uint64_t pieces = StampHashStart;
  for (size_t at = 0; at < bytes.size();) {
    // Pieces hold 1 to 3000 bytes, and the last is cut to what remains. Each is passed with its
    // offset in the whole, so the offsets must follow on without gaps.
    const size_t n = std::min<size_t>(1 + random() % 3000, bytes.size() - at);
    pieces = stampHashAdd(pieces, at, data + at, n);
    at += n;
  }
  EXPECT_EQ(pieces, whole);
  // The reader's hash covers the raw bytes, including the CR and 0 bytes it drops from lines and
  // the text behind the end mark.
  EXPECT_EQ(fast.hash, whole);
  for (size_t at : {size_t{0}, size_t{7}, bytes.size() / 2, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_NE(stampHashAdd(StampHashStart, 0, reinterpret_cast<const unsigned char*>(changed.data()),
                           changed.size()),
              whole)
        << at;
  }
  std::string swapped = bytes;
  // Byte 10 is a letter and byte 11 is 0x9F, so the swap does change the string. It keeps the same
  // set of bytes, which a hash blind to position would not notice.
  std::swap(swapped[10], swapped[11]);
  ASSERT_NE(swapped, bytes);
  EXPECT_NE(
      stampHashAdd(StampHashStart, 0, reinterpret_cast<const unsigned char*>(swapped.data()), swapped.size()),
      whole);
}

}  // namespace
