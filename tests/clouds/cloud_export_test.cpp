// Export of the age-class clouds and splines: the SAVE Data Options menu
// (savecloud), the index records (trrw) and the splines with their standard
// errors (savespline); and, without a console or files, the writers of the
// files' contents and the formatters of the console lines.
#include "clouds/cloud_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

#include "ground/program_exit.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using ::tamber::testing::fixturePath;
using ::tamber::testing::lines;
using ::tamber::testing::ScratchDir;

struct Dialogue {
  explicit Dialogue(const std::string& answers) : in(answers), console(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  Console console;
};

std::string trrwText(Dialogue& d, std::string_view id, int firstYear, const std::vector<float>& values,
                     const std::vector<int>& depths = {0}) {
  std::ostringstream file;
  trrw(d.console, id, firstYear, static_cast<int>(values.size()), values, depths, file);
  return file.str();
}

// The 1853 example: slots 1-3 of the first line hold fillers, the values start
// in slot 4, the next line carries 1860, and the rest of the last line is
// filled.
TEST(Trrw, FirstLineKeepsValuesInTheirDecadeSlots) {
  Dialogue d("");
  std::vector<float> values;
  for (int i = 0; i < 9; ++i) values.push_back(0.5f + 0.1f * static_cast<float>(i));
  EXPECT_EQ(trrwText(d, "CLD  1", 1853, values),
            lines({"CLD  118539990  09990  09990  0 500  1 600  1 700  1 800  1 900  11000  11100  1",
                   "CLD  118601200  11300  19990  09990  09990  09990  09990  09990  09990  09990  0"}));
  EXPECT_EQ(d.out.str(), "");  // no scaling, no message
}

// A series from 1850 to 1899 has no leading fillers and is followed by a line
// of ten fillers carrying 1900, so that it ends with a 9990.
TEST(Trrw, FullLastLineGetsAFillerLine) {
  Dialogue d("");
  std::vector<float> values(50, 0.25f);
  std::string text = trrwText(d, "CLD  2", 1850, values);
  const std::string full = " 250  1 250  1 250  1 250  1 250  1 250  1 250  1 250  1 250  1 250  1";
  const std::string fillers = "9990  09990  09990  09990  09990  09990  09990  09990  09990  09990  0";
  EXPECT_EQ(text, lines({"CLD  21850" + full, "CLD  21860" + full, "CLD  21870" + full, "CLD  21880" + full,
                         "CLD  21890" + full, "CLD  21900" + fillers}));
}

// Years before 0: -3 is in slot 8 of the decade -10..-1, year 0 starts the
// next line. The maximum 12.0 gives the factor 0.1 and its message; a value
// that rounds below -999 does not fit its 4 columns.
TEST(Trrw, NegativeYearsScalingAndTooWideValues) {
  Dialogue d("");
  EXPECT_EQ(trrwText(d, "CLD  3", -3, {12.0f, 3.0f, -9.9996f, 0.5f, -0.0004f}),
            lines({"CLD  3  -39990  09990  09990  09990  09990  09990  09990  01200  1 300  1****  1",
                   "CLD  3   0  50  1   0  19990  09990  09990  09990  09990  09990  09990  09990  0"}));
  EXPECT_EQ(d.out.str(), ">> sbr trrw: series   CLD  3 max value      12.000 multiplied by  0.100000\n");

  // Depths are used when the first is 1 or more; -10 starts in slot 1.
  Dialogue e("");
  EXPECT_EQ(trrwText(e, "X", -10, {0.1f, 9.98f}, {4, 12}),
            lines({"X      -10 100  49980 129990  09990  09990  09990  09990  09990  09990  09990  0"}));
  EXPECT_EQ(e.out.str(), "");
}

// A year from -1000 down takes five columns in an index record, and the id
// gives up a blank for it ("CLD  4" becomes "CLD 4", "CLD 12" "CLD12"), as
// the data bank shortens an id before a year BC; -995 fits four columns.
// Catches "****" in place of a year.
TEST(Trrw, YearsFromMinusOneThousandDown) {
  Dialogue d("");
  const std::string filler = "9990  0";
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += filler;
  EXPECT_EQ(trrwText(d, "CLD  4", -1002, {0.1f, 0.2f, 0.3f, 0.4f}),
            lines({"CLD 4-1002" + eight + " 100  1 200  1", "CLD 4-1000 300  1 400  1" + eight}));
  EXPECT_EQ(trrwText(d, "CLD 12", -1002, {0.1f}).substr(0, 10), "CLD12-1002");
  EXPECT_EQ(trrwText(d, "CLD 12", -995, {0.1f}).substr(0, 10), "CLD 12-995");
}

// The column layouts widen every year field (and the heading above it) when
// a year needs five columns, so that -6000 is written, not "****".
TEST(CloudColumns, YearsBeforeChristWiden) {
  AgeClassSet classes;
  classes.classCount = 2;
  classes.at(1) = {1, 20, 20, 0};
  classes.at(2) = {21, 40, 20, 0};
  std::vector<DotCloud> clouds(2);
  clouds[0].dotYear = {-6000.0f, -5999.0f};
  clouds[0].dotValue = {0.5f, 0.25f};
  clouds[1].dotYear = {-5990.0f};
  clouds[1].dotValue = {1.5f};
  std::ostringstream out;
  writeCloudColumns(out, classes, clouds, 2);
  EXPECT_EQ(out.str(), lines({" Raw Age Class Clouds  ------", "  YEAR   1-  20   YEAR  21-  40   YEAR",
                              " -6000   0.500   -5990   1.500", " -5999   0.250"
                              "                "}));

  std::vector<CloudSpline> splines(2);
  splines[0].splineYear = {-6000.0f, -5999.0f};
  splines[0].splineValue = {0.5f, 0.25f};
  splines[0].splineStdErr = {0.125f, 0.0f};
  splines[1].splineYear = {1979.0f};
  splines[1].splineValue = {1.5f};
  splines[1].splineStdErr = {0.5f};
  out.str("");
  writeSplinesWithErrors(out, classes, splines, 2);
  EXPECT_EQ(out.str(), lines({" Raw Age Class Clouds and Splines ------",
                              "  YR   1-  20 STD.ER   YR  21-  40 STD.ER   YR",
                              " -6000  0.500  0.125   1979  1.500  0.500  ",
                              " -5999  0.250  0.000                       "}));
}

// The scale loop ends for any maximum, an infinite one included.
TEST(Trrw, ScaleLoopEndsForInfinity) {
  Dialogue d("");
  std::string text = trrwText(d, "INF", 2000, {std::numeric_limits<float>::infinity()});
  EXPECT_EQ(text.size(), 81u);
  EXPECT_NE(d.out.str().find(">> sbr trrw: series   INF    max value************"), std::string::npos);
}

// The records the session's cloud export works on: three classes with
// different dot counts and spline lengths.
//  class 1, ages 1-20: 4 dots; spline 1853-1861 (0.5, 0.6, ...), bw 1e10
//  class 2, ages 21-40: 2 dots; spline 1850-1899
//  class 3, ages 41-60: 3 dots at negative years; spline -3..1 with maximum 12
struct ExportRecords {
  AgeClassSet classes;
  std::vector<DotCloud> clouds;
  std::vector<CloudSpline> splines;
  BuildSummary summary;

  ExportRecords() {
    classes.classCount = 3;
    classes.at(1) = {1, 20, 20, 0};
    classes.at(2) = {21, 40, 20, 0};
    classes.at(3) = {41, 60, 20, 0};
    clouds.resize(3);
    clouds[0].dotYear = {1853.0f, 1853.0f, 1854.0f, 1855.0f};
    clouds[0].dotValue = {0.512f, 1.25f, -0.3f, 12.5f};
    clouds[1].dotYear = {1900.0f, 1901.0f};
    clouds[1].dotValue = {0.8f, 0.9f};
    clouds[2].dotYear = {-3.0f, -2.0f, -1.0f};
    clouds[2].dotValue = {0.1f, 100.0f, 1000.5f};
    splines.resize(3);
    for (int i = 0; i < 9; ++i) {
      splines[0].splineYear.push_back(1853.0f + static_cast<float>(i));
      splines[0].splineValue.push_back(0.5f + 0.1f * static_cast<float>(i));
      splines[0].splineStdErr.push_back(0.01f * static_cast<float>(i));
    }
    for (int i = 0; i < 50; ++i) {
      splines[1].splineYear.push_back(1850.0f + static_cast<float>(i));
      splines[1].splineValue.push_back(0.25f);
      splines[1].splineStdErr.push_back(0.125f);
    }
    splines[2].splineYear = {-3.0f, -2.0f, -1.0f, 0.0f, 1.0f};
    splines[2].splineValue = {12.0f, 3.0f, -0.9996f, 0.5f, 1.0f};
    splines[2].splineStdErr = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    splines[0].stats = {1e10f, 3.4f, 0.0123f, 1.5f, 2.25f, 0.75f, 12.3456f, 9.0f};
    splines[1].stats = {35.5f, 2.5f, 0.5f, 0.25f, 0.125f, 99.0f, 1234.567f, 50.0f};
    splines[2].stats = {12.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f};
    summary.maxDotCount = 4;
    summary.maxNs = 50;
  }
};

// The console text with the scratch folder's path replaced by <dir>.
std::string withoutDir(std::string text, const ScratchDir& dir) {
  const std::string path = dir.path().string();
  for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
    text.replace(at, path.size(), "<dir>");
  }
  return text;
}

// Choices 1 to 4 before a normalisation, then the refused 5 (x: menu again)
// and 6 (r: back to the session). Every file is compared whole.
TEST(Savecloud, BeforeNormalisation) {
  ScratchDir dir;
  ExportRecords r;
  const std::string p = dir.path().string() + "/";
  Dialogue d("1\n" + p + "clouds.dat\n\n" +   //
             "2\n" + p + "splines.dat\n\n" +  //
             "3\n  " + p + "index.dat  \n\n" +  // blanks around the name are dropped
             "4\n" + p + "stats.dat\n\n" +    //
             "5\n  x\n" +                     //
             "9\n\n" +                        // refused
             "\n\n" +                         // blank: 0, refused
             "6\nr\n");
  savecloud(d.console, ProtectedFiles{}, r.classes, r.clouds, r.splines, r.summary, 0);
  EXPECT_MATCHES_FIXTURE(withoutDir(d.out.str(), dir), fixturePath("clouds/export/menu_before.screen"));
  EXPECT_MATCHES_FIXTURE(dir.read("clouds.dat"), fixturePath("clouds/export/clouds.dat"));
  EXPECT_MATCHES_FIXTURE(dir.read("splines.dat"), fixturePath("clouds/export/splines.dat"));
  EXPECT_MATCHES_FIXTURE(dir.read("index.dat"), fixturePath("clouds/export/index.dat"));
  EXPECT_MATCHES_FIXTURE(dir.read("stats.dat"), fixturePath("clouds/export/stats.dat"));
  EXPECT_TRUE(d.in.eof() || d.in.peek() == EOF) << "answers left over";
}

// After a normalisation choices 5 and 6 write the normalised titles and ids;
// an empty name cancels (the menu follows) and a file in a missing folder is
// refused (the pause of a written file, then the menu); R leaves after a
// refused 5 elsewhere.
TEST(Savecloud, AfterNormalisationCancelAndFailure) {
  ScratchDir dir;
  ExportRecords r;
  const std::string p = dir.path().string() + "/";
  Dialogue d("5\n" + p + "norm.dat\n\n" +  //
             "6\n" + p + "normindex.dat\n\n" +  //
             "8\n\n" +                     // refused, with [1]-[6]
             "1\n   \n\n" +                // empty name: cancelled, then the pause
             "1\n" + p + "missing/clouds.dat\n\n" +  // cannot be created
             "7\n");
  savecloud(d.console, ProtectedFiles{}, r.classes, r.clouds, r.splines, r.summary, 1);
  EXPECT_MATCHES_FIXTURE(withoutDir(d.out.str(), dir), fixturePath("clouds/export/menu_after.screen"));
  EXPECT_MATCHES_FIXTURE(dir.read("norm.dat"), fixturePath("clouds/export/norm.dat"));
  EXPECT_MATCHES_FIXTURE(dir.read("normindex.dat"), fixturePath("clouds/export/normindex.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 2);

  // A refused 5 answered with R leaves the menu at once.
  Dialogue e("5\nR\n");
  savecloud(e.console, ProtectedFiles{}, r.classes, r.clouds, r.splines, r.summary, 0);
  EXPECT_TRUE(e.out.str().ends_with("             Enter [R] to RETURN to the main menue.\n"
                                    "             Hit any other key to save data.\n"))
      << e.out.str();
}

// The menu's selection has no recovery: a letter ends the run.
TEST(Savecloud, UnreadableSelectionEndsTheRun) {
  ExportRecords r;
  Dialogue d("x\n");
  EXPECT_THROW(savecloud(d.console, ProtectedFiles{}, r.classes, r.clouds, r.splines, r.summary, 0), InputConversionError);
  Dialogue e("");
  EXPECT_THROW(savecloud(e.console, ProtectedFiles{}, r.classes, r.clouds, r.splines, r.summary, 0), EndOfInput);
}

// The spline-with-errors file: with 30 classes every row takes two lines, the
// second starting with class 26's year in columns 1-4; classes shorter than
// the rows get blank cells.
TEST(Savespline, ThirtyClassesWrapAfterTwentyFive) {
  ScratchDir dir;
  AgeClassSet classes;
  classes.classCount = 30;
  std::vector<CloudSpline> splines(30);
  for (int k = 1; k <= 30; ++k) {
    classes.at(k) = {10 * k - 9, 10 * k, 10, 0};
    int ns = k <= 26 ? 3 : 2;  // class 26 reaches row 3, the last four stop at row 2
    for (int i = 0; i < ns; ++i) {
      splines[k - 1].splineYear.push_back(static_cast<float>(1900 + k + i));
      splines[k - 1].splineValue.push_back(0.001f * static_cast<float>(k * 10 + i));
      splines[k - 1].splineStdErr.push_back(0.5f * static_cast<float>(i));
    }
  }
  Dialogue d(dir.path().string() + "/errors.dat\n");
  EXPECT_TRUE(savespline(d.console, ProtectedFiles{}, classes, splines, 3));
  EXPECT_EQ(withoutDir(d.out.str(), dir), "\n             Enter the name of the file to write : \n"
                                          "             Splines with standard errors saved to file <dir>/errors.dat.\n");
  std::string text = dir.read("errors.dat");
  EXPECT_MATCHES_FIXTURE(text, fixturePath("clouds/export/errors30.dat"));

  std::istringstream file(text);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(file, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 2u + 3u * 2u);
  EXPECT_EQ(all[3].substr(0, 4), "1926");   // row 1, class 26
  EXPECT_EQ(all[2].size(), 1u + 25u * 20u);  // row 1, classes 1-25 with the leading blank
  EXPECT_EQ(all[3].size(), 5u * 20u);

  // Cancelled: no file.
  Dialogue e("\n");
  EXPECT_FALSE(savespline(e.console, ProtectedFiles{}, classes, splines, 3));
  EXPECT_EQ(e.out.str(),
            "\n             Enter the name of the file to write : \n             No file name given; nothing is saved.\n");
}


// ---- The contents and the console lines, without a console or files.

// Two classes: class 1 at ages 1-20 with two dots and a spline of two years;
// class 2 at 21-40 with one dot and a spline of three years from -1002, its
// largest value 12 (scaled by 0.1 in the index). The years below -1000 widen
// the column layouts and shorten the index ids.
struct SmallRecords {
  AgeClassSet classes;
  std::vector<DotCloud> clouds{2};
  std::vector<CloudSpline> splines{2};
  BuildSummary summary;

  SmallRecords() {
    classes.classCount = 2;
    classes.at(1) = {1, 20, 20, 0};
    classes.at(2) = {21, 40, 20, 0};
    clouds[0].dotYear = {1853.0f, 1854.0f};
    clouds[0].dotValue = {0.5f, 1.25f};
    clouds[1].dotYear = {-1001.0f};
    clouds[1].dotValue = {2.0f};
    splines[0].splineYear = {1853.0f, 1854.0f};
    splines[0].splineValue = {0.5f, 1.25f};
    splines[0].splineStdErr = {0.125f, 0.25f};
    splines[0].stats = {1e10f, 3.4f, 0.0123f, 1.5f, 2.25f, 0.75f, 12.3456f, 2.0f};
    splines[1].splineYear = {-1002.0f, -1001.0f, -1000.0f};
    splines[1].splineValue = {12.0f, 3.0f, -0.5f};
    splines[1].splineStdErr = {1.0f, 2.0f, 3.0f};
    splines[1].stats = {35.5f, 2.5f, 0.5f, 0.25f, 0.125f, 99.0f, 1234.567f, 3.0f};
    summary.maxDotCount = 2;
    summary.maxNs = 3;
  }
  CloudRecords records() const { return {classes, clouds, splines, summary}; }
};

std::string cloudFileText(CloudFile which, const CloudRecords& records) {
  std::ostringstream file;
  writeCloudFile(file, which, records);
  return file.str();
}

// Every file of the menu from the same records, whole. Catches a wrong
// title, a year written as asterisks or not widened, cells of a short class
// not blank, a wrong id or scale in the index, and a choice writing another
// choice's file.
TEST(CloudFileContent, EveryFileOfTheMenu) {
  const SmallRecords r;
  const std::string filler = "9990  0";
  const std::string fillers8 = filler + filler + filler + filler + filler + filler + filler + filler;
  const std::string fillers9 = fillers8 + filler;
  struct Case {
    CloudFile which;
    std::string expected;
  };
  const Case cases[] = {
      {CloudFile::RawClouds, lines({" Raw Age Class Clouds  ------", "  YEAR   1-  20   YEAR  21-  40   YEAR",
                                    "  1853   0.500   -1001   2.000", "  1854   1.250                "})},
      {CloudFile::SplineColumns, lines({"  YEAR   1-  20   YEAR  21-  40   YEAR", "  1853   0.500   -1002  12.000",
                                        "  1854   1.250   -1001   3.000", "                 -1000  -0.500"})},
      {CloudFile::NormalisedColumns,
       lines({" Normailzed Age Class Splines ------", "  YEAR   1-  20   YEAR  21-  40   YEAR",
              "  1853   0.500   -1002  12.000", "  1854   1.250   -1001   3.000", "                 -1000  -0.500"})},
      {CloudFile::SplineIndex,
       lines({" Compressed Age Class Splines ------",
              "CLD  11853" + filler + filler + filler + " 500  11250  1" + filler + filler + filler + filler + filler,
              "CLD 2-1002" + fillers8 + "1200  1 300  1", "CLD 2-1000 -50  1" + fillers9})},
      {CloudFile::NormalisedIndex,
       lines({" Normailzed Age Class Splines ------",
              "NOR  11853" + filler + filler + filler + " 500  11250  1" + filler + filler + filler + filler + filler,
              "NOR 2-1002" + fillers8 + "1200  1 300  1", "NOR 2-1000 -50  1" + fillers9})},
      {CloudFile::Statistics,
       lines({"", " Age class    1 Start=    1Stop=   20",
              "    bw      df      gcv     msr     MSE     EV      msw     nps",
              " ********       3   0.012   1.500   2.250   0.750  12.346       2", "",
              " Age class    2 Start=   21Stop=   40",
              "    bw      df      gcv     msr     MSE     EV      msw     nps",
              "       36       3   0.500   0.250   0.125  99.0001234.567       3"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloudFileText(c.which, r.records()), c.expected) << "file " << static_cast<int>(c.which);
  }
}

// The console lines of the index files: the summary of each class before a
// normalisation, the scale notice of a class whose largest value exceeds
// 9.98949 in both; a class without a spline says nothing and writes nothing;
// the other files say nothing.
TEST(CloudFileContent, IndexConsoleLines) {
  SmallRecords r;
  r.splines.insert(r.splines.begin() + 1, CloudSpline{});  // class 2 has no spline, the old class 2 is 3
  r.classes.classCount = 3;
  r.classes.at(3) = {41, 60, 20, 0};
  const std::string notice = ">> sbr trrw: series   CLD  3 max value      12.000 multiplied by  0.100000";
  EXPECT_EQ(splineIndexConsoleLines(r.splines, 3, false),
            (std::vector<std::string>{" CLD  1  1853     2 0.500  18", " CLD  3  -1002     312.000  18", notice}));
  EXPECT_EQ(splineIndexConsoleLines(r.splines, 3, true),
            (std::vector<std::string>{">> sbr trrw: series   NOR  3 max value      12.000 multiplied by  0.100000"}));
  EXPECT_EQ(cloudFileConsoleLines(CloudFile::SplineIndex, r.records()), splineIndexConsoleLines(r.splines, 3, false));
  for (CloudFile which : {CloudFile::RawClouds, CloudFile::SplineColumns, CloudFile::Statistics,
                          CloudFile::NormalisedColumns}) {
    EXPECT_TRUE(cloudFileConsoleLines(which, r.records()).empty()) << static_cast<int>(which);
  }
  std::ostringstream file;
  writeSplineIndexRecords(file, r.splines, 3, false);
  EXPECT_EQ(file.str().find("CLD  2"), std::string::npos) << file.str();
  EXPECT_NE(file.str().find("CLD 3-1002"), std::string::npos) << file.str();
}

// The power of ten: the largest value, not the largest magnitude, decides
// it, and 9.98949 itself still fits.
TEST(IndexScaleEngine, PowerOfTenAndNotice) {
  struct Case {
    std::vector<float> values;
    float largest;
    float factor;
  };
  const Case cases[] = {
      {{0.5f, 9.98949f}, 9.98949f, 1.0f},
      {{9.99f}, 9.99f, 0.1f},
      {{3.0f, 150.0f, -2.0f}, 150.0f, 0.1f * 0.1f},  // a tenth at a time, in single precision
      {{-20.0f, 1.0f}, 1.0f, 1.0f},  // a large negative value is not scaled
  };
  for (const Case& c : cases) {
    const IndexScale scale = indexScale(c.values);
    EXPECT_EQ(scale.largest, c.largest) << c.values.front();
    EXPECT_EQ(scale.factor, c.factor) << c.values.front();
  }
  EXPECT_EQ(indexScaleNotice("CLD  1", {9.98949f, 1.0f}), "");
  EXPECT_EQ(indexScaleNotice("X", indexScale(std::vector<float>{150.0f})),
            ">> sbr trrw: series   X      max value     150.000 multiplied by  0.010000");

  // The records take the factor they are given, and depths of their own.
  std::ostringstream file;
  const float values[] = {150.0f, 3.0f};
  const int depths[] = {2, 7};
  writeIndexRecords(file, "X", 1998, values, depths, 0.1f * 0.1f);
  const std::string filler = "9990  0";
  std::string fillers8;
  for (int i = 0; i < 8; ++i) fillers8 += filler;
  EXPECT_EQ(file.str(), lines({"X     1998" + fillers8 + "1500  2  30  7", "X     2000" + fillers8 + filler + filler}));
}

// The lines after a written or refused file, an empty string for an empty
// line: the normalised columns alone follow the name without one.
TEST(CloudFileContent, SavedAndFailedLines) {
  struct Case {
    CloudFile which;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {CloudFile::RawClouds, {"", "Raw Age Class Clouds saved to file.", "The file is a.dat."}},
      {CloudFile::SplineColumns,
       {"", "Compressed Age Class Splines <COL. FORMAT> saved to file.", "The file is a.dat."}},
      {CloudFile::SplineIndex, {"", "Compressed Age Class Splines <INDX FORMAT> saved to file.", "The file is a.dat."}},
      {CloudFile::Statistics, {"", "Spline Statistics saved to file.", "The file is a.dat."}},
      {CloudFile::NormalisedColumns,
       {"Normailzed Age Class Splines <COL.FORMAT> saved to file.", "The file is a.dat."}},
      {CloudFile::NormalisedIndex,
       {"", "Normailzed Age Class Splines <INDEX FORMAT> saved to file.", "The file is a.dat."}},
  };
  for (const Case& c : cases) EXPECT_EQ(cloudFileSavedLines(c.which, "a.dat"), c.expected) << static_cast<int>(c.which);
  EXPECT_EQ(splinesSavedLines("e.dat"),
            (std::vector<std::string>{"", "Splines with standard errors saved to file e.dat."}));
  EXPECT_EQ(exportFailedLines("gone/a.dat", {OutputProblem::CannotCreate, {}}),
            (std::vector<std::string>{"", "The file gone/a.dat cannot be created; nothing is saved."}));
}

}  // namespace
}  // namespace tamber
