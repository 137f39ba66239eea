#pragma once
// The single age-class view: one class with its spline and error bounds.
// (Placeholder until the view lands: the session calls it through this
// interface.)
#include <ostream>

#include "clouds/cloud_build.h"
#include "clouds/cloud_types.h"
#include "driver/console.h"
#include "driver/dataset.h"
#include "plotting/plot_device.h"
#include "plotting/plotappear.h"

namespace tamber {

// What the view keeps from one call to the next; owned by the session.
struct SingleClassViewState {};

// Shows one class at a time until the user returns to the dot-cloud session.
void Tamberplt4(Console& console, PlotDevice& device, std::ostream& report, SingleClassViewState& state,
                const AgeClassSet& classes, const CloudSet& set, PlotSettings& sessionSettings,
                AnalysisVariable variable);

}  // namespace tamber
