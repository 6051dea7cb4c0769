// SPDX-License-Identifier: MIT
#include "dev/running/build_deps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(MakeEscaped, EscapesWhatMakeReadsOtherwise) {
  const struct {
    const char* name;
    const char* target;
    const char* prerequisite;
  } cases[] = {
      {"plain.peb", "plain.peb", "plain.peb"},
      {"a b", "a\\ b", "a\\ b"},
      {"a$b", "a$$b", "a$$b"},
      {"a#b", "a\\#b", "a\\#b"},
      {"a:b", "a\\:b", "a\\:b"},
      {"a*b", "a\\*b", "a\\*b"},
      {"a?b", "a\\?b", "a\\?b"},
      {"a[b]", "a\\[b]", "a\\[b]"},
      // A "[" that no "]" follows opens no bracket expression: make's glob
      // reads it as it stands, and would keep the backslash.
      {"a[b", "a[b", "a[b"},
      {"a]b[c", "a]b[c", "a]b[c"},
      {"a[b[c]", "a\\[b\\[c]", "a\\[b\\[c]"},
      // A "%" is a pattern only in a target; a "|" starts the order-only
      // prerequisites only among prerequisites. Elsewhere make keeps the
      // backslash, so none is written.
      {"a%b", "a\\%b", "a%b"},
      {"a|b", "a|b", "a\\|b"},
      {"~x", "~x", "~x"},
      {"a(b).peb", "a(b).peb", "a(b).peb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.target, makeEscaped(c.name, MakePlace::target));
    EXPECT_EQ(c.prerequisite, makeEscaped(c.name, MakePlace::prerequisite));
  }
}

TEST(MakeRefusal, RefusesNamesMakeCannotReadBack) {
  const struct {
    std::string name;
    const char* refusal;  // null: make reads it back, as a target and as a prerequisite
  } cases[] = {
      {"plain.peb", nullptr},
      {"a b", nullptr},
      {" a", nullptr},
      {"x~", nullptr},
      {"a(b", nullptr},
      {"a(b).peb", nullptr},
      {"", "it is empty"},
      {"a\nb", "it holds a newline"},
      {"a\tb", "it holds a tab"},
      {"a\rb", "it holds a control character"},
      {"a;b", "it holds ';', which starts a recipe"},
      {"a=b", "it holds '=', which makes the line a variable's"},
      {"~", "it begins with '~', which names a home folder"},
      {"~root/x", "it begins with '~', which names a home folder"},
      {"a ", "it ends in a blank, which make drops"},
      {"lib(member)", "it ends in '(...)', which names a member of an archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (MakePlace place : {MakePlace::target, MakePlace::prerequisite}) {
      std::optional<std::string> refusal = makeRefusal(c.name, place);
      if (c.refusal == nullptr)
        EXPECT_FALSE(refusal) << *refusal;
      else
        EXPECT_EQ(c.refusal, refusal.value_or("(none)"));
    }
  }
}

// make reads an escaped wildcard in a prerequisite, which exists, but keeps
// the backslash in a target that does not exist yet.
TEST(MakeRefusal, RefusesWildcardsInATargetOnly) {
  const struct {
    const char* name;
    const char* refusal;  // as a target; null: make reads it back
  } cases[] = {
      {"a*b.asm", "it holds '*', a wildcard, which make cannot escape in a target"},
      {"a?b.asm", "it holds '?', a wildcard, which make cannot escape in a target"},
      {"a[b].asm", "it holds '[' before a ']', a wildcard, which make cannot escape in a target"},
      {"a[b.asm", nullptr},
      {"a]b[.asm", nullptr},
      {"a%b.asm", nullptr},
      {"a#b:c$d.asm", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> refusal = makeRefusal(c.name, MakePlace::target);
    if (c.refusal == nullptr)
      EXPECT_FALSE(refusal) << *refusal;
    else
      EXPECT_EQ(c.refusal, refusal.value_or("(none)"));
    EXPECT_FALSE(makeRefusal(c.name, MakePlace::prerequisite));
  }
}

TEST(NasmFileName, QuotesWhatNasmWouldReadOtherwise) {
  const struct {
    std::string name;
    std::optional<std::string> written;
  } cases[] = {
      {"hello.peb", "hello.peb"},
      {"sub/a-b_c.peb", "sub/a-b_c.peb"},
      {"x\\y.peb", "`x\\\\y.peb`"},
      {"a;b.peb", "`a;b.peb`"},
      {"a b.peb", "`a b.peb`"},
      {"a  b.peb", "`a  b.peb`"},
      {"trail ", "`trail `"},
      {"%1.peb", "`%1.peb`"},
      {"\"q\".peb", "`\"q\".peb`"},
      {"it's.peb", "`it's.peb`"},
      {"back`q.peb", "`back\\`q.peb`"},
      {"tab\tx.peb", "`tab\\tx.peb`"},
      {"\xe9.peb", "\xe9.peb"},
      {"", "``"},
      {"new\nline.peb", std::nullopt},
      {"cr\rx.peb", std::nullopt},
      {std::string("nul\0x.peb", 9), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, nasmFileName(c.name));
  }
}

}  // namespace
