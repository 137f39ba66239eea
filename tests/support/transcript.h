#pragma once
// Comparing transcripts and files with saved fixtures.
//
// A mismatch is reported with the first differing line of both texts. When the
// environment variable TAMBER_UPDATE_FIXTURES is set, the fixture is written
// from the actual text instead (for reviewing with git diff after a deliberate
// change of output).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace tamber::testing {

::testing::AssertionResult matchesFixture(const std::string& actual, const std::filesystem::path& fixture);

// The first line at which two texts differ, with both versions shown (control
// and non-ASCII bytes as \xNN), or "" when equal.
std::string firstDifference(const std::string& expected, const std::string& actual);

// Builds a text from lines, each followed by "\n".
std::string lines(std::initializer_list<std::string> items);

}  // namespace tamber::testing

#define EXPECT_MATCHES_FIXTURE(actual, fixture) \
  EXPECT_TRUE(::tamber::testing::matchesFixture((actual), (fixture)))
