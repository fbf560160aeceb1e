// The controls of the surface adjustment block: one group of six rows that the
// noise, bumpy and rain panels place on their second page.
//
//     surface_adjust_add_controls(page, work.surface, surface_bump_axis_shown);
//     ... the page's own fields ...
//     panel_page_run(page);   // the group reads back into work.surface on OK
#pragma once

#include "frame/panel_frame.h"
#include "shading/surface_adjust.h"

namespace jx {

// Only the noise shader shows (and uses) the bump axis.
enum SurfaceBumpAxis : std::int32_t { surface_bump_axis_hidden, surface_bump_axis_shown };

// Adds the group to `page`, bound to `block` (every member but color_unit), and places
// it: row starts where the host puts a new control, each further control on its left
// neighbour's row right after it, the left column's value fields under the first one,
// the right column 20 pixels after them.
void surface_adjust_add_controls(PanelPage& page, SurfaceAdjust& block, SurfaceBumpAxis bump_axis);

}  // namespace jx
