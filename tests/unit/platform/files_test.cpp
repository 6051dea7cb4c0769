// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A line as read, and whether it was longer than a line text holds.
using ReadLine = std::pair<std::string, bool>;

// The line rules written out plainly: CR LF, LF or CR end a line, a line is
// cut to 255 characters, and a line that begins with Ctrl-Z ends the file.
std::vector<ReadLine> referenceLines(const std::string& bytes, bool ctrlZEnds) {
  std::vector<ReadLine> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool cut = false;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') {
      if (line.size() < maxLineLength)
        line += bytes[i];
      else
        cut = true;
      ++i;
    }
    if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
      ++i;
    if (i < bytes.size())
      ++i;
    if (ctrlZEnds && !line.empty() && line[0] == 26)
      break;
    lines.emplace_back(line, cut);
  }
  return lines;
}

// Each line is taken before the next read, as the views hold only until then.
std::vector<ReadLine> readAllLines(const std::string& name, bool ctrlZEnds, bool asViews) {
  TextFile file;
  openTextFile(file, name);
  file.ctrlZEnds = ctrlZEnds;
  std::vector<ReadLine> lines;
  std::string line;
  std::string_view view;
  while (asViews ? readLineView(file, view) : readLine(file, line))
    lines.emplace_back(asViews ? std::string(view) : line, file.lineCut);
  closeTextFile(file);
  return lines;
}

class TextFiles : public InScratchDirectory {};

// Whether the system lists someone waiting for a lock on the file with this
// inode number.
bool someoneWaitsFor(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string ending = ":" + std::to_string(inode);
  std::string line;
  while (std::getline(locks, line)) {
    std::size_t at = line.find(ending + " ");
    if (line.find("->") != std::string::npos && at != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// Lines of every length and line end, long lines, lines of just about 255
// and CR LF pairs falling across the read buffer's edges.
TEST_F(TextFiles, ReadsLinesAcrossBufferEdges) {
  std::mt19937 random(7);
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int round = 0; round < 6; ++round) {
    std::string bytes;
    while (bytes.size() < 3 * textFileBufferSize) {
      const unsigned kind = random() % 4;
      std::size_t length = kind == 0   ? random() % 70000
                           : kind == 1 ? maxLineLength - 2 + random() % 5
                                       : random() % 300;
      for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>(random() % 7 == 0 ? 26 : 'a' + random() % 26);
      bytes += ends[random() % 3];
    }
    if (round % 2 == 1)
      bytes.pop_back();
    writeFile("lines.txt", bytes);
    for (bool ctrlZEnds : {false, true})
      for (bool asViews : {false, true}) {
        SCOPED_TRACE(testing::Message() << "round " << round << " ctrlZEnds " << ctrlZEnds
                                        << " asViews " << asViews);
        EXPECT_EQ(referenceLines(bytes, ctrlZEnds), readAllLines("lines.txt", ctrlZEnds, asViews));
      }
  }
  // A line end on the buffer's last byte or its first, a CR there whose LF
  // the next read brings, or none.
  for (std::size_t before : {textFileBufferSize - 2, textFileBufferSize - 1, textFileBufferSize})
    for (const char* end : {"\r\n", "\r", "\n"}) {
      const std::string bytes = "first\n" + std::string(before - 6, 'a') + end + "next\r\nlast";
      writeFile("lines.txt", bytes);
      SCOPED_TRACE(testing::Message() << "before " << before << " end " << std::strlen(end));
      EXPECT_EQ(referenceLines(bytes, true), readAllLines("lines.txt", true, true));
    }
}

TEST_F(TextFiles, WritesLinesWithCrLfAndCopiesTheRestAsItStands) {
  TextFile out;
  createTextFile(out, "out.txt");
  // Longer than the whole buffer, which then grows for it.
  std::string longLine(textFileBufferSize + 4464, 'x');
  writeLine(out, "first");
  writeLine(out, longLine);
  writeLine(out, "");
  EXPECT_TRUE(out.longLinesWritten);
  closeTextFile(out);
  EXPECT_EQ("first\r\n" + longLine + "\r\n\r\n", readFile("out.txt"));

  writeFile("in.txt", std::string(textFileBufferSize + 60000, 'y') + "\r\nz");
  TextFile in;
  openTextFile(in, "in.txt");
  TextFile copy;
  createTextFile(copy, "copy.txt");
  std::string line;
  ASSERT_TRUE(readLine(in, line));
  copyRemainingBytes(in, copy);
  closeTextFile(copy);
  closeTextFile(in);
  EXPECT_EQ("z", readFile("copy.txt"));
}

// Lines of every length, some longer than the buffer, written by both ways
// a caller may write them, then copied after a few pending bytes: every byte
// arrives once and in order, whatever the buffer writes at a time.
TEST_F(TextFiles, WritesAndCopiesEveryByteInOrder) {
  std::mt19937 random(11);
  std::string expected;
  TextFile lines;
  createTemporaryFile(lines, "lines.$$$");
  while (expected.size() < 5 * textFileBufferSize) {
    std::size_t length = random() % 50 == 0 ? random() % (2 * textFileBufferSize) : random() % 300;
    std::string text(length, static_cast<char>('a' + random() % 26));
    if (char* room = random() % 2 == 0 ? lineSpace(lines, length) : nullptr) {
      std::memcpy(room, text.data(), length);
      endLine(lines, length);
    }
    else
      writeLine(lines, text);
    expected += text + "\r\n";
  }
  reopenTextFile(lines);
  TextFile copy;
  createTextFile(copy, "copy.txt");
  writeLine(copy, "header");
  copyRemainingBytes(lines, copy);
  closeTextFile(copy);
  closeTextFile(lines);
  EXPECT_TRUE(readFile("lines.$$$") == expected);
  EXPECT_TRUE(readFile("copy.txt") == "header\r\n" + expected);
}

// An output written over an earlier, longer one holds exactly the new bytes,
// copied ones included, both when it is closed and when the run ends early.
TEST_F(TextFiles, OverwritingKeepsNoOldBytes) {
  const std::string old(3 * textFileBufferSize, 'o');
  writeFile("out.txt", old);
  writeFile("rest.txt", "copied\r\n");
  {
    TextFile out;
    overwriteTextFile(out, "out.txt");
    writeLine(out, "new");
    TextFile rest;
    openTextFile(rest, "rest.txt");
    copyRemainingBytes(rest, out);
    closeTextFile(rest);
    writeLine(out, "end");
    closeTextFile(out);
  }
  EXPECT_EQ("new\r\ncopied\r\nend\r\n", readFile("out.txt"));

  writeFile("out.txt", old);
  const std::string line(100, 'n');
  EXPECT_EXIT(
      {
        TextFile out;
        overwriteTextFile(out, "out.txt");
        // More than a buffer: some of it is written before the run ends.
        while (out.written == 0)
          writeLine(out, line);
        exitProcess(3);
      },
      testing::ExitedWithCode(3), "");
  const std::string left = readFile("out.txt");
  EXPECT_GT(left.size(), 0u);
  EXPECT_LT(left.size(), old.size());
  EXPECT_EQ(std::string::npos, left.find('o'));
}

// A file moved while it is written goes on where it was: the bytes it wrote
// and its cut at the end come along, and the file it left is closed.
TEST_F(TextFiles, AMovedFileKeepsItsPlace) {
  writeFile("out.txt", std::string(3 * textFileBufferSize, 'o'));
  TextFile first;
  overwriteTextFile(first, "out.txt");
  std::string expected;
  while (first.written == 0) {
    writeLine(first, "a");
    expected += "a\r\n";
  }
  TextFile second = std::move(first);
  EXPECT_FALSE(first.descriptor.isOpen());
  writeLine(second, "end");
  closeTextFile(second);
  closeTextFile(first);
  EXPECT_EQ(expected + "end\r\n", readFile("out.txt"));
}

TEST_F(TextFiles, MapsBackslashesOnlyInTheHostName) {
  EXPECT_EQ("./cats.en", hostFileName(".\\cats.en"));
  EXPECT_EQ("C:/src/TEST.PAS", hostFileName("C:\\src\\TEST.PAS"));
}

// Each file once, under the name it was first opened by, in order; names stay
// as given; what could not be opened, or is a folder, is not a file read.
TEST_F(TextFiles, RecordsEachFileReadOnceUnderItsFirstName) {
  writeFile("a.txt", "a");
  writeFile("b.txt", "b");
  std::filesystem::create_directory("sub");
  writeFile("sub/c.txt", "c");
  forgetFilesRead();
  for (const char* name : {"a.txt", "sub\\c.txt", "./a.txt", "missing.txt", "sub", "b.txt", "a.txt"}) {
    TextFile file;
    tryOpenTextFile(file, name);
  }
  std::vector<std::string> names;
  for (const FileRead& file : filesRead())
    names.push_back(file.name);
  EXPECT_EQ((std::vector<std::string>{"a.txt", "sub\\c.txt", "b.txt"}), names);
  EXPECT_TRUE(isFileRead("sub/../a.txt"));
  EXPECT_TRUE(isFileRead("sub/c.txt"));
  EXPECT_FALSE(isFileRead("sub"));
  EXPECT_FALSE(isFileRead("missing.txt"));
  forgetFilesRead();
  EXPECT_TRUE(filesRead().empty());
  EXPECT_FALSE(isFileRead("a.txt"));
}

// A run that waits for a temporary file while the run holding it deletes it
// ends up with the file then on disk under that name, not the deleted one.
TEST_F(TextFiles, AWaitingRunTakesTheTemporaryFileThatIsOnDisk) {
  TextFile first;
  createTemporaryFile(first, "t.$$$");
  writeLine(first, "first");
  struct stat held {};
  ASSERT_EQ(0, stat("t.$$$", &held));
  TextFile second;
  std::thread waiting([&] {
    createTemporaryFile(second, "t.$$$");
    writeLine(second, "second");
    closeTextFile(second);
  });
  // Where the system lists no locks the wait is only likely, not certain.
  for (int i = 0; i < 500 && !someoneWaitsFor(held.st_ino); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  deleteFile("t.$$$");
  closeTextFile(first);
  waiting.join();
  EXPECT_EQ("second\r\n", readFile("t.$$$"));
}
