// The surface each shader is shown and baked on, from the shader's own settings table
// (its preview scene and time, and where it stores its projection), read by the gallery
// (which object it renders) and by the baker (which plane or unwrapped surface it
// covers), so the two agree. A shader the tables do not know is shown on the sphere and
// baked over the X-Y plane.
#pragma once

#include <optional>
#include <string>

#include "host/scene.h"

namespace jxhost {

class ShaderInstance;

// How a shader is shown in the gallery.
struct GalleryScene {
    Shape shape = Shape::sphere;
    double time = 0;  // handed to new_time: animated shaders show a moment with something in it
};

// The preview of `server`; servers the tables do not know get a sphere at time 0.
GalleryScene gallery_scene(const std::string& server);

enum class BakeProjection { planar, cylindrical, spherical };

// What a bake covers. Planar: the plane across `axis`, image right along +p, image up
// along +q. Cylindrical: the unit cylinder around `axis`, its angle atan2(q, p) from -pi
// to pi across the image and the height along the axis up it. Spherical: the unit
// sphere, the same angle across and the latitude towards +axis up.
struct BakeSurface {
    BakeProjection projection = BakeProjection::planar;
    int axis = 2;
    int p = 0, q = 1;
};

// The surface the shader's own projection looks along, read from its current settings
// (mapping and axis, or the axis of its bump for a shader that projects nothing). A
// cubic projection bakes as planar along its axis: on a plane across that axis it picks
// that axis.
BakeSurface shader_bake_surface(const ShaderInstance& shader);

// Where shader_bake_surface finds a shader's projection in its stored text: the index of
// each value (0 is the version), -1 where the shader stores none (its plane is fixed).
// The axis of a shader that projects nothing is the axis of its bump.
struct ProjectionFields {
    int mapping = -1;
    int axis = -1;
};
ProjectionFields projection_fields(const std::string& server);

// "xy", "yz" or "zx": the plane whose first axis runs right and second up.
std::optional<BakeSurface> parse_plane(const std::string& name);

// Such as "the X-Z plane (right +X, up +Z, normal +Y)", for messages and docs.
std::string describe(const BakeSurface& surface);

}  // namespace jxhost
