// The series plots and series files of a dataset whose records point outside
// the value store: only the values inside it are drawn or written.
#include <gtest/gtest.h>

#include <sstream>

#include "support/dataset_builder.h"
#include "plotting/plotseries.h"
#include "plotting/saveseries.h"
#include "support/recorded_calls.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::Calls;
using testing::lines;
using testing::matching;

// A as stored; B's record claims 5 values where the store ends after 2; C's
// record starts before the store. Catches a reader that trusts the record
// (a read past the end of the store, or before its start: the sanitizer
// build reports it, a normal build draws or writes garbage).
RingWidthDataset recordsOutsideTheStore() {
  RingWidthDataset d = buildDataset({{"A", 1901, 0, 100, {100, 150, 200}}, {"B", 1903, 2, 1000, {500, 1500}}});
  d.series[1].length = 5;
  SeriesRecord c = d.series[0];
  c.firstValue = 0;
  d.series.push_back(c);
  d.ids.push_back("C       ");
  ++d.seriesCount;
  return d;
}

TEST(SeriesOutsideTheStore, PlotDrawsOnlyStoredValues) {
  RingWidthDataset d = recordsOutsideTheStore();
  RecordingDevice device;
  SeriesPlotState state;
  std::istringstream in("-1\n");
  std::ostringstream out;
  Console console(in, out);
  std::ostringstream report;
  plotseries(Session{console, device, ProtectedFiles{}, report, "oak.rwl"}, state, d, SeriesPlotExtras{},
             kSeriesByAgeOption);
  EXPECT_EQ(matching(device.calls(), "plline("), (Calls{
                                                     "plline(3, {1, 2, 3}, {1, 1.5, 2})",
                                                     "plline(2, {3, 4}, {0.5, 1.5})",
                                                     "plline(4, {1, 2, 3, 4}, {1, 1, 2, 1})",
                                                 }));
}

TEST(SeriesOutsideTheStore, FilesWriteOnlyStoredValues) {
  RingWidthDataset d = recordsOutsideTheStore();
  std::ostringstream decade, column;
  writeDecadeFile(d, SeriesAlignment::CalendarYear, decade);
  EXPECT_EQ(decade.str(), lines({"A       1901   100   150   200   999", "B       1903   500  1500 -9999",
                                 "C       1901   999"}));
  writeColumnFile(d, SeriesAlignment::CambialAge, column);
  EXPECT_EQ(column.str(), lines({" AGE         N    A        B        C       ",
                                 "    1         1    1.000    0.000    0.000",
                                 "    2         1    1.500    0.000    0.000",
                                 "    3         2    2.000    0.500    0.000",
                                 "    4         1    0.000    1.500    0.000"}));
}

}  // namespace
}  // namespace tamber
