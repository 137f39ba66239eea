#include "clouds/tamberplt4.h"

namespace tamber {

void Tamberplt4(Console& console, PlotDevice&, std::ostream&, SingleClassViewState&, const AgeClassSet&,
                const CloudSet&, PlotSettings&, AnalysisVariable) {
  console.menuLine("The single age-class view is not available yet.");
}

}  // namespace tamber
