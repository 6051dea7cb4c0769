// SPDX-License-Identifier: MIT
#include "diagnostics/diagnostics.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Checks the message catalog from its parts upward: hash, key and line splitting, then loading a
// file, and last the search for it through LANG and NLSPATH. The Catalog tests work on files in a
// scratch directory and share global state, namely currentCatalog and the loaded entries. A second
// open is refused while a catalog is open, and closing keeps the entries, so starting afresh takes
// a close and a clear.
TEST(CatalogHash, WrapsAtSixteenBitsAfterEveryCharacter) {
  // The values fit h = h * 31 + c, cut to 16 bits, then modulo 101. "1.5" gives 49, 1565 and
  // 48568, and 48568 % 101 = 88. "1.10" passes 65535 at its last character: 1505532 is cut to
  // 63740, which gives 9, where the uncut number would give 26. The byte 0xFF counts as 255, not
  // as -1.
  const struct {
    std::string key;
    std::size_t bucket;
  } cases[] = {{"1.5", 88}, {"1.10", 9}, {"", 0}, {"a", 97 % 101}, {"\xff", 255 % 101}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.bucket, catalogHash(c.key));
  }
}

TEST(CatalogKey, JoinsSignedNumbersAndCutsToTenCharacters) {
  // "-32768.-32768" has 13 characters and loses the last three. "12345.6789" just fits. 67890 does
  // not fit in 16 bits and wraps to 2354.
  const struct {
    std::int16_t set;
    std::int16_t number;
    const char* key;
  } cases[] = {{1, 7, "1.7"},           {1, 100, "1.100"},          {1, -3, "1.-3"},
               {0, 0, "0.0"},           {-32768, -32768, "-32768.-32"}, {12345, 6789, "12345.6789"},
               {12345, 67890 - 65536, "12345.2354"}, {32767, 32767, "32767.3276"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.key, catalogKey(c.set, c.number));
  }
}

TEST(SplitAtDelimiter, TakesThePartBeforeTheFirstDelimiter) {
  // A missing delimiter and one at the very end both leave an empty rest, so the rest alone does
  // not tell them apart. Blanks are kept on both sides.
  const struct {
    std::string text;
    std::string before;
    std::string rest;
  } cases[] = {{"1.5:text", "1.5", "text"}, {"a:b:c", "a", "b:c"}, {"abc", "abc", ""},
               {":x", "", "x"},              {"x:", "x", ""},        {"", "", ""},
               {" k : t ", " k ", " t "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The call cuts the part and its delimiter off the string it is given, so it works on a copy.
    std::string text = c.text;
    EXPECT_EQ(c.before, splitAtDelimiter(text, ':'));
    EXPECT_EQ(c.rest, text);
  }
}

class Catalog : public InScratchDirectory {
protected:
  // The text the open catalog gives for set 1 and the number, "-" when none.
  static std::string message(std::int16_t number) {
    return getCatalogMessage(1, 1, number, "-");
  }

  static void reopen() {
    // Closing resets currentCatalog but leaves the entries. Without the clear, a text from the
    // file opened before could still be found.
    closeCatalog(1);
    clearCatalog();
  }
};

TEST_F(Catalog, LoadsKeyTextLinesByTheLineRules) {
  // The key is all that stands before the first colon, blanks included, and the text is all that
  // follows it. Of two lines with the same key the later one wins. A # makes a comment only in the
  // first column.
  writeFile("cats.en",
            "1.3:first\r\n"
            "1.3:second\r\n"
            "32767.-32768:too long a key\r\n"
            "32767.-327:cut key\r\n"
            "1.4 :blank before\r\n"
            "1.5: blank after\r\n"
            "#1.6:comment\r\n"
            " #1.7:not a comment\r\n"
            "1.8:a:b\r\n"
            "\r\n"
            "1.9\r\n"
            "1.10:\r\n"
            ":11\r\n"
            "1.11:" + std::string(300, 't') + "\n"
            "1.12:after a long line\r");
  ASSERT_EQ(1, openCatalog(".\\cats.en"));
  EXPECT_EQ(1, currentCatalog);
  EXPECT_EQ("second", message(3));
  // The key asked for is cut to "32767.-327", so the longer key is never found.
  ASSERT_NE(nullptr, findCatalogEntry("32767.-32768"));
  EXPECT_EQ("too long a key", findCatalogEntry("32767.-32768")->text);
  EXPECT_EQ("cut key", getCatalogMessage(1, 32767, -32768, "-"));
  EXPECT_EQ("-", message(4));
  EXPECT_EQ("blank before", findCatalogEntry("1.4 ")->text);
  EXPECT_EQ(" blank after", message(5));
  EXPECT_EQ("-", message(6));
  EXPECT_EQ(nullptr, findCatalogEntry("#1.6"));
  EXPECT_EQ("not a comment", findCatalogEntry(" #1.7")->text);
  EXPECT_EQ("a:b", message(8));
  EXPECT_EQ("-", message(9));
  EXPECT_EQ(nullptr, findCatalogEntry("1.9"));
  EXPECT_EQ("-", message(10));
  EXPECT_EQ(nullptr, findCatalogEntry(""));
  // A line is read up to 255 characters, and "1.11:" takes five of them, which leaves 250 of the
  // 300. The rest is dropped and not read as a line of its own.
  EXPECT_EQ(std::string(255 - 5, 't'), message(11));
  // The last line ends in a CR without a line feed; it is loaded all the same, and the CR is not
  // part of the text.
  EXPECT_EQ("after a long line", message(12));
  // A catalog id that is not the open one gives the default text.
  EXPECT_EQ("-", getCatalogMessage(2, 1, 3, "-"));
  closeCatalog(1);
  EXPECT_EQ(0, currentCatalog);
  EXPECT_EQ("-", message(3));
  EXPECT_NE(nullptr, findCatalogEntry("1.3"));  // entries outlive the close
}

TEST_F(Catalog, LineBeginningWithCtrlZEndsTheFile) {
  // The literal is split after \x1a because the 1 that follows would otherwise be read as another
  // hex digit. Inside a line the byte is ordinary text, as in 1.4; at the start of a line it also
  // hides the lines after it.
  writeFile("cats.en", "1.3:a\r\n1.4:b\x1a\r\n\x1a" "1.5:c\r\n1.6:d\r\n");
  ASSERT_EQ(1, openCatalog(".\\cats.en"));
  EXPECT_EQ("a", message(3));
  EXPECT_EQ("b\x1a", message(4));
  EXPECT_EQ("-", message(5));
  EXPECT_EQ("-", message(6));
}

TEST_F(Catalog, MissingFileLoadsNothing) {
  EXPECT_EQ(0, loadCatalogFile("nothere"));
  EXPECT_EQ(0, openCatalog(".\\nothere"));
  EXPECT_EQ(0, currentCatalog);
  writeFile("empty", "# only a comment\r\n\r\n");
  // The result tells whether the file could be read, not whether it held any messages.
  EXPECT_EQ(1, loadCatalogFile("empty"));
}

TEST_F(Catalog, SecondOpenIsRefusedAndLoadsNothing) {
  writeFile("cats.en", "1.3:three\r\n");
  ASSERT_EQ(1, openCatalog(".\\cats.en"));
  // The file now holds another key, so a refused open that loaded it all the same would show up in
  // message(4).
  writeFile("cats.en", "1.4:four\r\n");
  EXPECT_EQ(-1, openCatalog(".\\cats.en"));
  EXPECT_EQ(-1, openCatalog("cats"));
  EXPECT_EQ(1, currentCatalog);
  EXPECT_EQ("-", message(4));
}

TEST_F(Catalog, NameWithBackslashIgnoresTheEnvironment) {
  // These two files are what a search with NLSPATH "nls" and LANG "en" would come upon; their text
  // differs from that of the direct file.
  std::filesystem::create_directories("nls/en");
  writeFile("nls/en/cats.x", "1.3:from nls\r\n");
  writeFile("nls/cats.x.en", "1.3:from nls\r\n");
  writeFile("cats.x", "1.3:direct\r\n");
  setenv("NLSPATH", "nls", 1);
  setenv("LANG", "en", 1);
  ASSERT_EQ(1, openCatalog(".\\cats.x"));
  EXPECT_EQ("direct", message(3));
  reopen();
  // With the direct file gone the open must fail and not fall back on the files under nls.
  std::filesystem::remove("cats.x");
  EXPECT_EQ(0, openCatalog(".\\cats.x"));
}

// Each candidate holds a text naming itself; removing the one found shows the next.
TEST_F(Catalog, SearchesNlspathElementsInOrder) {
  // Each folder is tried in full before the next. For "en-GB" that is one/en-GB/cats,
  // one/cats.en-GB and the short form one/cats.en, and only then the same three under two.
  const struct {
    const char* language;
    const char* searchPath;
    std::vector<std::string> candidates;  // in the order they are tried
    std::vector<std::string> ignored;     // never tried
  } cases[] = {
      {"en-GB", "one;two",
       {"one/en-GB/cats", "one/cats.en-GB", "one/cats.en", "two/en-GB/cats", "two/cats.en-GB",
        "two/cats.en"},
       {"cats.en", "one/cats"}},
      // the POSIX form ll_CC[.charset][@modifier] falls back to ll as ll-CC does
      {"de_DE", "one", {"one/de_DE/cats", "one/cats.de_DE", "one/cats.de"}, {"cats.en"}},
      {"en_US.UTF-8", "one", {"one/en_US.UTF-8/cats", "one/cats.en_US.UTF-8", "one/cats.en"},
       {"one/en/cats", "cats.en"}},
      {"de_DE@euro", "one", {"one/de_DE@euro/cats", "one/cats.de_DE@euro", "one/cats.de"},
       {"one/de/cats", "cats.en"}},
      // a third character other than "-" and "_" has no short form
      {"C.UTF-8", "one", {"one/C.UTF-8/cats", "one/cats.C.UTF-8"}, {"one/cats.C.", "cats.en"}},
      {"en", "one", {"one/en/cats", "one/cats.en"}, {"one/cats.e", "one/cats"}},
      // with LANG unset or empty: "one\\cats" and "one\cats."
      {nullptr, "one", {"one/cats", "one/cats."}, {"cats.en"}},
      {"", "one", {"one/cats", "one/cats."}, {"one/cats.en", "cats.en"}},
      // a backslash between folders is a "/" on the host
      {"en", "one\\sub", {"one/sub/en/cats", "one/sub/cats.en"}, {"one/cats.en"}},
      // the search ends at the first empty element
      {"en", ";one", {}, {"one/en/cats", "one/cats.en"}},
      {"en", "one;;two", {"one/cats.en"}, {"two/en/cats", "two/cats.en"}},
      {"en", "", {}, {"cats.en", "en/cats"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "(unset)") + " " + c.searchPath);
    // Every case needs a fresh directory and state. gtest has already run SetUp and will run
    // TearDown after the last case, so this order keeps the calls paired.
    TearDown();
    SetUp();
    if (c.language != nullptr)
      setenv("LANG", c.language, 1);
    setenv("NLSPATH", c.searchPath, 1);
    // The ignored files are written as well, so that a wrong one, if tried, would be found and
    // show its own path.
    for (const auto* list : {&c.candidates, &c.ignored}) {
      for (const std::string& path : *list) {
        std::filesystem::path file(path);
        if (file.has_parent_path())
          std::filesystem::create_directories(file.parent_path());
        writeFile(path, "1.3:" + path + "\r\n");
      }
    }
    for (const std::string& path : c.candidates) {
      ASSERT_EQ(1, openCatalog("cats"));
      EXPECT_EQ(path, message(3));
      reopen();
      std::filesystem::remove(path);
    }
    // The candidates are all removed by now and only the ignored files are left, so nothing may be
    // found.
    EXPECT_EQ(0, openCatalog("cats"));
    EXPECT_EQ(0, currentCatalog);
  }
}

TEST_F(Catalog, FolderCandidateIsPassedOver) {
  // The first two candidates exist, but as folders, so a search that only asked whether the name
  // exists would stop too early.
  std::filesystem::create_directories("nls/en-GB/cats");
  std::filesystem::create_directories("nls/cats.en-GB");
  writeFile("nls/cats.en", "1.3:file\r\n");
  setenv("LANG", "en-GB", 1);
  setenv("NLSPATH", "nls", 1);
  ASSERT_EQ(1, openCatalog("cats"));
  EXPECT_EQ("file", message(3));
}
