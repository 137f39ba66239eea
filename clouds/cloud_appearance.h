#pragma once
// The appearance of the dot-cloud plot and of the single age-class view:
// their own choices of the appearance dialogue, their resets, and the PLOT
// APPEARANCE MENU block their menus print.
//
// In the cloud plot, entry k of the style table is age class k: its spline's
// line style and colour, its dots' symbol and colour. In the single
// age-class view, entry 1 is the spline fit and the dots, entry 2 the error
// bounds; the view works on the cloud plot's table.
#include <span>
#include <vector>

#include "dataset/age_class.h"
#include "ground/console.h"
#include "plotting/plotappear.h"

namespace tamber {

// The cloud plot's choices: the common ones, and per age class of
// `classes` (listed two to a line; 0 changes every class, -1 leaves) the
// line colour (3), the symbol colour (5), the line style (6) and the symbol
// (7). A class number other than -1, 0 or 1..the number of classes is
// refused with a notice. `classes` must outlive the choices.
std::vector<AppearanceChoice> cloudAppearanceChoices(std::span<const AgeClass> classes);

// The cloud plot's reset: the page (resetPage), and every class a
// continuous line and a star in the colours of the class order.
void resetCloudAppearance(PlotSettings& settings);

// The single age-class view's choices: the common ones, the line colour and
// style of the spline fit [1] or the error bounds [2] (3, 6), and the
// symbol's colour and style (5, 7). Its reset is the page alone
// (resetPage): the table stays the cloud plot's.
std::vector<AppearanceChoice> singleClassAppearanceChoices();

// The PLOT APPEARANCE MENU block printed by the dot-cloud session (rows for
// choices 0 to 21) and, in its short form, by the single age-class view
// (choices 0 to 9). The owner prints its options block and reads the answer.
enum class AppearanceMenuForm { DotCloud, SingleClass };
void printAppearanceMenu(Console& console, AppearanceMenuForm form);

}  // namespace tamber
