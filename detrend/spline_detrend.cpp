#include "detrend/spline_detrend.h"

#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "ground/program_exit.h"
#include "splines/bandwidth.h"
#include "splines/cgcv1.h"

namespace tamber {

namespace {

// The bandwidth actually used: bandwidths below 2 from jdt != 0 become 2.
int usableBandwidth(int jdt, int n) {
  int bw = bandwidthFromJdt(jdt, n);
  return (jdt != 0 && bw < 2) ? 2 : bw;
}

}  // namespace

int splineDetrendingMenu(Console& c) {
  c.blank();
  c.menuLine("____ spline detrending menu ____________");
  c.blank();
  printJdtExplanation(c);
  c.menuLine(std::string(42, '_'));
  c.blank();
  c.menuPrompt("Enter spline parameter          : ");
  return c.freeIntOrStop();
}

void printJdtExplanation(Console& c) { c.menuLines(kJdtExplanation); }

int bandwidthFromJdt(int jdt, int n) {
  if (jdt == 0) return -1;
  if (jdt > 0) return jdt;
  // Percent of the length: computed in double, rounded to single precision,
  // then to the nearest whole year.
  double product = static_cast<double>(n) * (-static_cast<double>(jdt) / 100.0);
  return nint(static_cast<float>(product));
}

SeriesSpliner seriesSpliner(Console& console, int jdt) {
  SeriesSpliner spliner;
  spliner.check = [&console, jdt](int seriesNumber, int n) {
    if (n < 3) {
      throw FatalStop{{std::string(kMenuIndent) + "The length of radius " + fmtI(seriesNumber, 7) + " := [ " +
                           fmtI(n, 7) + " ] is less",
                       std::string(kMenuIndent) + "than 3. This is too short to spline. Program Terminating...",
                       std::string(kMenuIndent) + "This is a fatal error and indicates a dimension violation.",
                       std::string(kMenuIndent) + "Contact your computer programmer for assisatance"}};
    }
    if (jdt != 0 && bandwidthFromJdt(jdt, n) < 2) {
      console.blank();
      console.menuLine(std::string("The spline bandwidth must be ") + macroman::kGreaterEqual + " 2 years.");
      console.menuLine("It will be set to 2.");
    }
  };
  spliner.fit = [jdt](std::span<const float> values, std::span<float> trend) {
    int bandwidth = usableBandwidth(jdt, static_cast<int>(values.size()));
    float var = -1.0f;
    std::vector<float> se(values.size());
    cgcv1(kMaxYears, values, trend, bandwidth, var, se);
  };
  return spliner;
}

}  // namespace tamber
