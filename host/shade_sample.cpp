// Default shading records.
#include "host/shade_sample.h"

#include <cstring>

namespace jxhost {

// Builds a fixed grey starting record, its two transforms set through the diagonal fill defined
// first.
void set_identity(double m[9]) {
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

jx::ShadeSample default_sample() {
    jx::ShadeSample s;
    // Clearing comes first, so fields not named below stay zero, such as the normal's X and Y.
    std::memset(&s, 0, sizeof s);
    s.spot_size = 0.001;
    set_identity(s.object_transform);
    set_identity(s.world_transform);
    s.world_normal[2] = 1.0;
    s.color[0] = s.color[1] = s.color[2] = 0.5;
    s.luminous = 0.0;
    s.diffuse = 0.8;
    s.specular = 0.2;
    s.mirror = 0.0;
    s.transparency = 0.0;
    s.refraction_index = 1.0;
    s.roughness = 0.5;
    return s;
}

}  // namespace jxhost
