// Which surface suits each shader.
#include "host/shader_surfaces.h"

#include <sstream>
#include <vector>

#include "host/settings_fields.h"
#include "host/shader_instance.h"

namespace jxhost {

namespace {

// The plane of a shader whose pattern lies across a fixed axis whatever it stores, and
// the in-plane axes of the scale shader's X axis, which take (Y, Z) where the others'
// take (Z, Y). Everything else comes from the shader's settings table.
struct Entry {
    const char* server;
    int fixed_axis;  // -1: the axis the shader stores
    bool scale_axes;
};

// Rain lies in the X-Z plane.
constexpr Entry table[] = {
    {"JX_RainShader", 1, false},
    {"JX_Scale2Shader", -1, true},
};

const Entry* find(const std::string& server) {
    for (const Entry& e : table) {
        if (server == e.server) return &e;
    }
    return nullptr;
}

const jx::ShaderSettings* settings_of(const std::string& server) {
    try {
        return &shader_settings(server);
    } catch (const HostError&) {
        return nullptr;
    }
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
    ProjectionFields f;
    const jx::ShaderSettings* s = settings_of(server);
    if (!s) return f;
    const Entry* e = find(server);
    // Value 0 is the version; a shader that projects nothing bakes across its bump's axis.
    const std::vector<StoredSlot> slots = stored_slots(*s, s->format_version);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string name = slots[i].entry->name;
        if (name == "mapping") f.mapping = static_cast<int>(i) + 1;
        if (name == "axis" || (name == "bump_axis" && f.axis < 0)) f.axis = static_cast<int>(i) + 1;
    }
    if (e && e->fixed_axis >= 0) f.axis = -1;
    return f;
}

GalleryScene gallery_scene(const std::string& server) {
    GalleryScene g;
    if (const jx::ShaderSettings* s = settings_of(server)) {
        g.shape = parse_shape(s->preview_scene ? s->preview_scene : "").value_or(Shape::sphere);
        g.time = s->preview_time;
    }
    return g;
}

BakeSurface shader_bake_surface(const ShaderInstance& shader) {
    BakeSurface s;
    const ProjectionFields f = projection_fields(shader.server_name());
    const Entry* e = find(shader.server_name());
    if (f.mapping < 0 && f.axis < 0 && !e) return s;
    std::vector<std::string> tokens;
    std::istringstream in(shader.save_text());
    for (std::string t; in >> t;) tokens.push_back(t);
    const long mapping = f.mapping < 0 ? 0 : token(tokens, f.mapping, 0);
    const long axis = f.axis < 0 ? (e && e->fixed_axis >= 0 ? e->fixed_axis : 2) : token(tokens, f.axis, 2);
    s.projection = mapping == 1 ? BakeProjection::cylindrical : mapping == 2 ? BakeProjection::spherical
                                                                              : BakeProjection::planar;
    set_axes(s, axis >= 0 && axis <= 2 ? static_cast<int>(axis) : 2, e && e->scale_axes);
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
