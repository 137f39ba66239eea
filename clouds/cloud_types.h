#pragma once
// The records of the age-class dot-cloud session: the dot cloud and the
// per-year spline of every class, and the summary of a build (the age classes
// themselves are in dataset/age_class.h, shared with the plot settings).
//
// Classes are numbered from 1 in the order they were defined; class k is
// stored at index k - 1 of the containers below. Per-dot and per-year storage
// grows with what each build gathers; the capacities and their messages stay.
#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <vector>

#include "dataset/age_class.h"
#include "splines/seq4pg.h"

namespace tamber {

inline constexpr int kMaxCloudDots = kCloudCapacity;  // nmax: dots, and per-year values, of one class

// Entry i (from 1) of a per-dot or per-year table.
inline float numberedEntry(const std::vector<float>& table, int i) {
  assert(i >= 1 && static_cast<std::size_t>(i) <= table.size());
  return table[static_cast<std::size_t>(i - 1)];  // i >= 1
}

// The rings of one class as dots (calendar year, value), in gathering order.
// Dots are numbered from 1; the accessors assert (debug builds) that dot i
// exists.
struct DotCloud {
  std::vector<float> dotYear;
  std::vector<float> dotValue;
  float yearSpan = 0.0f;  // year span of all dots gathered so far in the build, classes 1..k

  int dotCount() const { return static_cast<int>(dotYear.size()); }  // at most kMaxCloudDots
  float year(int i) const { return numberedEntry(dotYear, i); }
  float value(int i) const { return numberedEntry(dotValue, i); }
};

// Indices of the eight fit statistics in CloudSpline::stats.
enum SplineStat : int { kStatBw = 0, kStatDf, kStatGcv, kStatMsr, kStatMse, kStatEv, kStatMsw, kStatNps };

// The spline of one class, one value per calendar year from its first to its
// last dot year.
struct CloudSpline {
  float bandwidth = 0.0f;         // requested, and after the fit the one used
  std::array<float, 8> stats{};   // bw, df, gcv, msr, mse, EV, msw, nps
  std::vector<float> splineYear;
  std::vector<float> splineValue;
  std::vector<float> splineStdErr;  // 0 at years without dots
  std::string label;                // legend text, blank-padded to 256 characters

  // Per-year values are numbered from 1 to ns(); the accessors assert (debug
  // builds) that value i exists, firstYear and lastYear that there is one.
  int ns() const { return static_cast<int>(splineYear.size()); }  // at most kMaxCloudDots
  float year(int i) const { return numberedEntry(splineYear, i); }
  float value(int i) const { return numberedEntry(splineValue, i); }
  float stdErr(int i) const { return numberedEntry(splineStdErr, i); }
  float firstYear() const { return year(1); }
  float lastYear() const { return year(ns()); }
};

// What a normalisation did to a class.
enum class NormStatus {
  Normalised,    // spline and cloud normalised
  ClassLeftOut,  // neither spline nor cloud is drawn while normalised
  CloudLeftOut,  // the spline is drawn, the cloud is not
};

// Extremes of one build: the raw limits of the cloud plot.
struct BuildSummary {
  float xLow = 3000.0f, xHigh = -3000.0f;  // dot years
  float yLow = 3000.0f, yHigh = -3000.0f;  // dot values
  float zLow = 3000.0f, zHigh = -3000.0f;  // spline values
  int maxDotCount = -3000;
  int maxNs = 0;
};

}  // namespace tamber
