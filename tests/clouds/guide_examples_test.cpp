// The answer files of the user's guide (docs/gcv-statistics-answers.txt and
// docs/gcv-clouds-answers.txt) replayed on the gp data set: they must still
// run to the end, and the figures the guide quotes from them must still be
// what the program computes. Skipped when the public data sets are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::readFile;
using testing::runTamber;
using testing::ScratchDir;

std::filesystem::path docsPath(const std::string& name) {
  return std::filesystem::path(TAMBER_EXAMPLES).parent_path() / "docs" / name;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of a line, split at blanks.
std::vector<double> numbersOf(const std::string& line) {
  std::vector<double> numbers;
  std::istringstream in(line);
  for (double value; in >> value;) numbers.push_back(value);
  return numbers;
}

// The statistics of the minimum-GCV classes and the spline extremes quoted
// in "Choosing a spline parameter for clouds": a change in the GCV search or
// the cloud build that moves them makes the guide wrong.
TEST(GuideExamples, StatisticsOfGpClassesAreTheQuotedOnes) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith are not available";
  auto run = runTamber(dir.path(), readFile(docsPath("gcv-statistics-answers.txt")), {}, 120);
  ASSERT_EQ(run.status, 0) << run.err;

  // bw, df, gcv, msr, mse, EV, msw, nps of classes 1 (1-40), 13 (481-520).
  std::vector<std::string> table = linesOf(dir.read("gcv-stats.dat"));
  ASSERT_EQ(table.size(), 14u * 4u);
  EXPECT_EQ(numbersOf(table[3]), (std::vector<double>{2, 0, 1.383, 0, 0, 0, 0.267, 265}));
  EXPECT_EQ(numbersOf(table[12 * 4 + 3]), (std::vector<double>{12, 63, 0.304, 0.191, 0.050, 0.241, 0.153, 80}));
  int bandwidthTwo = 0, interpolating = 0;
  for (std::size_t k = 0; k < 14; ++k) {
    std::vector<double> stats = numbersOf(table[4 * k + 3]);
    ASSERT_EQ(stats.size(), 8u);
    bandwidthTwo += stats[0] == 2;
    interpolating += stats[1] == 0;
  }
  EXPECT_EQ(bandwidthTwo, 10);
  EXPECT_EQ(interpolating, 3);

  // The build summary: dots from 0 to 5.5 mm, splines from -9.691 to 11.025.
  std::string report = dir.read("gp_Tamber");
  EXPECT_NE(report.find(" 1990.  1570.    5.500  0.000 11.025 -9.691\n"), std::string::npos);

  // Every standard error of the interpolating class 1-40 is 0.
  std::vector<std::string> errors = linesOf(dir.read("gcv-splines-se.dat"));
  ASSERT_GT(errors.size(), 2u);
  for (std::size_t i = 2; i < errors.size(); ++i) {
    if (errors[i].size() < 19 || errors[i].substr(1, 4) == "    ") continue;
    EXPECT_EQ(errors[i].substr(13, 6), " 0.000") << errors[i];
  }
}

// The figure's answers draw it into gcv-clouds.png with the PNG device.
TEST(GuideExamples, FigureAnswersWriteThePng) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith are not available";
  auto run = runTamber(dir.path(), readFile(docsPath("gcv-clouds-answers.txt")),
                       {{"TAMBER_SCREEN_DEVICE", "pngcairo"}}, 120);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("gcv-clouds.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(dir.read("first-drawing.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace tamber
