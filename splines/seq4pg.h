#pragma once
// seq4pg: the smoothing spline of one age-class dot cloud through time.
//
// The dots (calendar year, ring value) are sorted by year (rankrr), the dots
// of each year are merged into one point with their mean year, mean value and
// count (amrep), the merged points are fitted with the GCV cubic smoothing
// spline of cubgcv (minimum GCV) or cugcv (a fixed bandwidth), each point
// weighted by its count (relative standard deviation 1/count), and the spline
// is expanded to one value per calendar year from the first to the last year
// of the cloud, with standard errors at the years that have dots.
//
// Storage grows with the cloud; the capacity of 1500000 dots and per-year
// values and its messages stay.
#include <array>
#include <span>
#include <vector>

namespace tamber {

// nmax: dots per cloud, and per-year values of one spline.
inline constexpr int kCloudCapacity = 1500000;

// The single-precision 0.1 of the per-year expansion, widened.
inline constexpr double kTenthSingle = static_cast<double>(0.1f);  // 0.100000001490116

// One fitted cloud.
struct CloudFit {
  int m = 0;                      // merged points
  std::vector<int> cnt;           // dots per merged point (m entries)
  float bw = 0;                   // bandwidth used (found for a minimum-GCV fit)
  std::array<float, 8> stats{};   // bw, df, gcv, msr, mse, EV, msw, nps
  std::vector<float> year, value, stdErr;  // per-year expansion, ns = year.size()
};

// mmax must be 1500000; xdot/ydot the dots (copied and sorted inside); bw < 2
// asks for minimum GCV, 2 or more fixes the bandwidth in years. Two sorted
// neighbours whose years differ by less than `tolerance` are merged (Tamber
// passes 0.5).
//   stats: bw (minimum GCV: the bandwidth found, rounded, at least 2, or 1e10
//   for a straight line; fixed: bw as given), df (rounded to a whole number),
//   gcv, msr, mse, EV, msw (the mean of 1/cnt^2), nps = m.
// Refused (SplineFailure, splines/spline_failure.h), in this order: mmax !=
// 1500000 (CloudWrongCapacity), more than 1500000 dots (CloudTooManyDots),
// fewer than 3 (CloudTooFewDots), then amrep's MergeOverCapacity (so 1499999
// dots is the largest cloud), the spline's own refusals (fewer than 3
// distinct years: spint's code 130), and more than 1500000 per-year values
// (CloudTooManyYears).
CloudFit seq4pg(int mmax, std::span<const float> xdot, std::span<const float> ydot, float tolerance,
                float bw);

// The dots sorted by year, ascending, each value moved with its year, into
// sortedYear and sortedValue. Dots of the same year keep their order; years
// that are not numbers sort last. Whole-number years are sorted by counting
// (linear), any others by a comparison sort (n log n).
// Refuses no dots (SortNoDots) and more than mmax (SortOverCapacity).
void rankrr(int mmax, std::span<const float> xdot, std::span<const float> ydot,
            std::vector<float>& sortedYear, std::vector<float>& sortedValue);

// The merged points of a sorted cloud.
struct MergedPoints {
  std::vector<float> year;   // mean year of each point
  std::vector<float> value;  // mean value of each point
  std::vector<int> cnt;      // dots in each point
};

// Merges sorted neighbours whose years differ by less than `tolerance` into
// one point: the values summed and averaged in single precision, in sorted
// order; the years summed exactly (double precision) and their mean rounded
// to single precision, so that a point of one year is that year at any size.
// Refuses ni + 1 > nmax (MergeOverCapacity: the merge reserves one place
// behind the last dot) and ni < 2 (MergeTooFewDots).
MergedPoints amrep(int nmax, std::span<const float> year, std::span<const float> value,
                   float tolerance);

}  // namespace tamber
