#include "detrend/spline_detrend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "ground/program_exit.h"
#include "splines/bandwidth.h"
#include "splines/cgcv1.h"
#include "splines/cubgcv.h"

namespace tamber {

// The series spline takes every series the dataset may hold.
static_assert(kSeriesCapacity == kMaxYears);

namespace {

// The spline of a series with missing rings (NaN in `values`), fitted to its
// measured rings at their own places k = 1..n: the same cubic smoothing
// spline as cgcv1's, on unequal spacing (Hutchinson's cubgcv for minimum GCV,
// cugcv for a bandwidth; for yearly data the bandwidth's smoothing parameter
// applies unchanged, as for the cloud splines). The trend at a missing ring
// is NaN.
void fitMeasuredRings(std::span<const float> values, std::span<float> trend, int bandwidth) {
  std::vector<double> x, f;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    x.push_back(static_cast<double>(k + 1));
    f.push_back(static_cast<double>(values[k]));
  }
  const std::vector<double> df(x.size(), 1.0);
  const int capacity = static_cast<int>(values.size());
  const SplineFit fit = bandwidth > 0 ? cugcv(sb1bw2p(static_cast<float>(bandwidth)), x, f, df, capacity)
                                      : cubgcv(x, f, df, capacity, -1.0, 0);
  std::size_t point = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    trend[k] = std::isnan(values[k]) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(fit.y[point++]);
  }
}

}  // namespace

int splineDetrendingMenu(Console& c) {
  return askSplineParameter(c, {.blanksBefore = 1, .title = "____ spline detrending menu ____________", .ruleWidth = 42},
                            "Enter spline parameter          : ");
}

SeriesCheck checkSeries(int jdt, int n, int measured) {
  SeriesCheck check;
  // A series with missing rings is fitted to its measured rings: it needs
  // three of them.
  check.tooShort = measured < 3;
  check.bandwidthRaised = !check.tooShort && splineBandwidth(jdt, n).raisedToTwo;
  return check;
}

void fitSeriesTrend(int jdt, std::span<const float> values, std::span<float> trend) {
  int bandwidth = splineBandwidth(jdt, static_cast<int>(values.size())).bandwidth;
  if (std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); })) {
    fitMeasuredRings(values, trend, bandwidth);
    return;
  }
  float var = -1.0f;
  std::vector<float> se(values.size());
  cgcv1(kMaxYears, values, trend, bandwidth, var, se);
}

std::vector<std::string> bandwidthRaisedNotice() {
  const std::string indent = kMenuIndent;
  return {"", indent + "The spline bandwidth must be " + macroman::kGreaterEqual + " 2 years.",
          indent + "It will be set to 2."};
}

FatalStop tooShortToSplineStop(int seriesNumber, int measured) {
  const std::string indent = kMenuIndent;
  return FatalStop{{indent + "The length of radius " + fmtI(seriesNumber, 7) + " := [ " + fmtI(measured, 7) +
                        " ] is less",
                    indent + "than 3. This is too short to spline. Program Terminating...",
                    indent + "This is a fatal error and indicates a dimension violation.",
                    indent + "Contact your computer programmer for assisatance"}};
}

SeriesSpliner seriesSpliner(Console& console, int jdt) {
  SeriesSpliner spliner;
  spliner.check = [&console, jdt](int seriesNumber, int n, int measured) {
    const SeriesCheck check = checkSeries(jdt, n, measured);
    if (check.tooShort) throw tooShortToSplineStop(seriesNumber, measured);
    if (check.bandwidthRaised) {
      for (const std::string& text : bandwidthRaisedNotice()) console.line(text);
    }
  };
  spliner.fit = [jdt](std::span<const float> values, std::span<float> trend) { fitSeriesTrend(jdt, values, trend); };
  return spliner;
}

}  // namespace tamber
