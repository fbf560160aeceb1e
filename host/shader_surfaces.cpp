// Which surface suits each shader.
#include "host/shader_surfaces.h"

#include <sstream>
#include <vector>

#include "host/shader_instance.h"

namespace jxhost {

namespace {

// Where a shader keeps its projection in its stored stream (0 is the version), or the
// axis its pattern lies across when it projects nothing.
struct Entry {
    const char* server;
    GalleryScene scene;
    int mapping_at;  // -1: no projection setting
    int axis_at;     // -1: fixed_axis
    int fixed_axis;
    bool scale_axes;  // its X axis takes (Y, Z) as in-plane axes, the others' (Z, Y)
};

// Object-space noises on the sphere, planar Z patterns on the plane, the cylindrical Y
// scales on the cylinder, X-Z patterns (rain on water, shingles on a roof) on the ground.
// The noise shader bakes across the axis of its bump, so the bump shows in the map; rain
// lies in the X-Z plane.
constexpr Entry table[] = {
    {"JX_Noise2Shader", {Shape::sphere, 0}, -1, 33, 1, false},
    {"JX_BumpyShader", {Shape::sphere, 0}, 2, 3, 2, false},
    {"JX_RainShader", {Shape::ground, 1.0}, -1, -1, 1, false},
    {"JX_Brick2Shader", {Shape::plane, 0}, 1, 2, 2, false},
    {"JX_CellsShader", {Shape::plane, 0}, 1, 2, 2, false},
    {"JX_RivetsShader", {Shape::plane, 0}, 1, 2, 2, false},
    {"JX_Scale2Shader", {Shape::cylinder, 0}, 2, 3, 1, true},
    {"JX_Shingle2Shader", {Shape::ground, 0}, 1, 2, 1, false},
};

const Entry* find(const std::string& server) {
    for (const Entry& e : table) {
        if (server == e.server) return &e;
    }
    return nullptr;
}

// The integer at token `index` of the stored text, or `fallback` when there is none.
long token(const std::vector<std::string>& tokens, int index, long fallback) {
    if (index < 0 || static_cast<std::size_t>(index) >= tokens.size()) return fallback;
    try {
        std::size_t used = 0;
        const long v = std::stol(tokens[static_cast<std::size_t>(index)], &used);
        return used == tokens[static_cast<std::size_t>(index)].size() ? v : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

void set_axes(BakeSurface& s, int axis, bool scale_axes) {
    s.axis = axis;
    switch (axis) {
        case 0: s.p = scale_axes ? 1 : 2; s.q = scale_axes ? 2 : 1; break;
        case 1: s.p = 0; s.q = 2; break;
        default: s.axis = 2; s.p = 0; s.q = 1; break;
    }
}

}  // namespace

ProjectionFields projection_fields(const std::string& server) {
    const Entry* e = find(server);
    return e ? ProjectionFields{e->mapping_at, e->axis_at} : ProjectionFields{};
}

GalleryScene gallery_scene(const std::string& server) {
    const Entry* e = find(server);
    return e ? e->scene : GalleryScene{};
}

BakeSurface shader_bake_surface(const ShaderInstance& shader) {
    BakeSurface s;
    const Entry* e = find(shader.server_name());
    if (!e) return s;
    std::vector<std::string> tokens;
    std::istringstream in(shader.save_text());
    for (std::string t; in >> t;) tokens.push_back(t);
    const long mapping = e->mapping_at < 0 ? 0 : token(tokens, e->mapping_at, 0);
    const long axis = e->axis_at < 0 ? e->fixed_axis : token(tokens, e->axis_at, 2);
    s.projection = mapping == 1 ? BakeProjection::cylindrical : mapping == 2 ? BakeProjection::spherical
                                                                              : BakeProjection::planar;
    set_axes(s, axis >= 0 && axis <= 2 ? static_cast<int>(axis) : 2, e->scale_axes);
    return s;
}

std::optional<BakeSurface> parse_plane(const std::string& name) {
    BakeSurface s;
    if (name == "xy") s = {BakeProjection::planar, 2, 0, 1};
    else if (name == "yz") s = {BakeProjection::planar, 0, 1, 2};
    else if (name == "zx") s = {BakeProjection::planar, 1, 2, 0};
    else return std::nullopt;
    return s;
}

std::string describe(const BakeSurface& s) {
    const char* axes = "XYZ";
    const std::string p(1, axes[s.p]), q(1, axes[s.q]), a(1, axes[s.axis]);
    switch (s.projection) {
        case BakeProjection::cylindrical:
            return "the cylinder around " + a + " (right: the angle from " + p + " towards " + q + ", up +" + a + ")";
        case BakeProjection::spherical:
            return "the sphere about " + a + " (right: the angle from " + p + " towards " + q + ", up: the latitude towards +" + a + ")";
        default:
            return "the " + p + "-" + q + " plane (right +" + p + ", up +" + q + ", normal +" + a + ")";
    }
}

}  // namespace jxhost
