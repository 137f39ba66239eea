#pragma once
// The age classes of the dot-cloud session: closed ranges of cambial age,
// at most kMaxClasses of them. The plot settings keep per-class line and
// symbol attributes for the same classes, so both the plotting and the clouds
// use these types.
#include <array>

namespace tamber {

inline constexpr int kMaxClasses = 50;        // mxnc: age classes of a session

// One class of cambial age: the closed range startAge..stopAge.
struct AgeClass {
  int startAge = 0;
  int stopAge = 0;
  int size = 0;  // automatic mode: the increment; manual mode: stopAge - startAge + 1
  int jdt = 0;   // the class's spline parameter
};

struct AgeClassSet {
  int classCount = 0;
  std::array<AgeClass, kMaxClasses> classes{};  // class k at classes[k - 1]
  int definitionMode = 0;                       // 1 after an automatic, 0 after a manual definition

  AgeClass& at(int k) { return classes[k - 1]; }
  const AgeClass& at(int k) const { return classes[k - 1]; }
};

}  // namespace tamber
