// Geometry, camera and surroundings of the preview scene.
#include "host/scene.h"

#include <cmath>

namespace jxhost {

namespace {

// Turns a position in the picture into a surface point on one of five simple shapes, and gives the
// colour seen by a ray that leaves the shape. make_view fixes the rotation, its inverse and the
// camera; trace_primary then builds a camera ray, moves it into object space, where the shapes are
// axis-aligned and centred on the origin, intersects it there and takes the result back to world
// space. Rays that miss or are refracted go to backdrop, mirrored ones to environment, whose sun
// follows the first entry of scene_lights.
constexpr double pi = 3.141592653589793;
// make_view divides framing by this distance, so changing it alters the perspective but not the
// height framed at the origin.
constexpr double camera_distance = 5.0;
// Rays start this far past a surface, so a hit never finds its own starting point.
constexpr double ray_epsilon = 1e-9;

// Half the height of the picture at the origin, per shape: each object fills most of
// the frame under its default rotation.
double framing(Shape shape) {
    switch (shape) {
        case Shape::sphere: return 1.35;
        case Shape::plane: return 1.35;
        case Shape::cube: return 1.85;
        case Shape::cylinder: return 1.75;
        case Shape::ground: return 1.5;
    }
    return 1.5;
}

// Row-vector forms of the elementary rotations: v * r rotates v by `deg` degrees.
void rotation_x(double deg, double r[9]) {
    const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
    const double m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int i = 0; i < 9; ++i) r[i] = m[i];
}
// With row vectors, 90 degrees takes +x to -z, while rotation_x takes +y to +z and rotation_z
// takes +x to +y.
void rotation_y(double deg, double r[9]) {
    const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
    const double m[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    for (int i = 0; i < 9; ++i) r[i] = m[i];
}
void rotation_z(double deg, double r[9]) {
    const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
    const double m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) r[i] = m[i];
}

// out = a * b; with row vectors, v * out applies a first.
void multiply(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            for (int j = 0; j < 3; ++j) s += a[3 * i + j] * b[3 * j + k];
            out[3 * i + k] = s;
        }
    }
}

// The hit functions fill this only when they find something. The normal need not face the ray,
// since trace_from normalizes it and turns it round where needed.
struct ObjectHit {
    double t;
    Vec3 normal;
};

// Nearest hit beyond ray_epsilon of the unit-speed object-space ray o + t d.
bool hit_sphere(Vec3 o, Vec3 d, ObjectHit& h) {
    const double b = dot(o, d);
    const double c = dot(o, o) - 1.0;
    const double disc = b * b - c;
    if (!(disc >= 0)) return false;
    const double root = std::sqrt(disc);
    double t = -b - root;
    if (t <= ray_epsilon) t = -b + root;
    if (t <= ray_epsilon) return false;
    h.t = t;
    h.normal = o + d * t;
    return true;
}

// The square |p[i]|, |p[j]| <= 1 at p[axis] = 0.
bool hit_square(Vec3 o, Vec3 d, int axis, ObjectHit& h) {
    const double oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    // A ray parallel to the square misses it, even when it lies in its plane.
    if (dc[axis] == 0) return false;
    const double t = -oc[axis] / dc[axis];
    if (!(t > ray_epsilon)) return false;
    for (int i = 0; i < 3; ++i) {
        if (i != axis && !(std::fabs(oc[i] + dc[i] * t) <= 1.0)) return false;
    }
    double n[3] = {0, 0, 0};
    n[axis] = oc[axis] >= 0 ? 1.0 : -1.0;  // two-sided: the side the ray comes from
    h.t = t;
    h.normal = {n[0], n[1], n[2]};
    return true;
}

// Intersects the ray with three slabs: the last entry must not come after the first exit, and the
// axis of that last entry names the face. From (0, 0, 5) along -z, the z slab gives 6 and 4,
// swapped to 4 and 6, so the hit is at 4 with normal +z. An origin inside the cube counts as a
// miss, because its entry lies behind it.
bool hit_cube(Vec3 o, Vec3 d, ObjectHit& h) {
    const double oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    double t_near = -1e300, t_far = 1e300;
    int axis_near = -1;
    for (int i = 0; i < 3; ++i) {
        // Dividing by zero is avoided here: a ray parallel to a slab either stays outside it and
        // misses, or puts no limit on t.
        if (dc[i] == 0) {
            if (std::fabs(oc[i]) > 1.0) return false;
            continue;
        }
        double t0 = (-1.0 - oc[i]) / dc[i], t1 = (1.0 - oc[i]) / dc[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > t_near) {
            t_near = t0;
            axis_near = i;
        }
        if (t1 < t_far) t_far = t1;
    }
    if (!(t_near <= t_far) || !(t_near > ray_epsilon) || axis_near < 0) return false;
    double n[3] = {0, 0, 0};
    n[axis_near] = dc[axis_near] > 0 ? -1.0 : 1.0;
    h.t = t_near;
    h.normal = {n[0], n[1], n[2]};
    return true;
}

bool hit_cylinder(Vec3 o, Vec3 d, ObjectHit& h) {
    bool found = false;
    const double a = d.x * d.x + d.z * d.z;
    // A ray along the axis has a = 0 and can only meet the caps.
    if (a > 0) {
        const double b = o.x * d.x + o.z * d.z;
        const double c = o.x * o.x + o.z * o.z - 1.0;
        const double disc = b * b - a * c;
        if (disc >= 0) {
            // Only the near root is tried, so the wall is seen from outside only. If it falls
            // beyond the ends, a cap may still be hit.
            const double t = (-b - std::sqrt(disc)) / a;
            const double y = o.y + d.y * t;
            if (t > ray_epsilon && std::fabs(y) <= 1.0) {
                h.t = t;
                h.normal = {o.x + d.x * t, 0, o.z + d.z * t};
                found = true;
            }
        }
    }
    if (d.y != 0) {
        for (double cap : {-1.0, 1.0}) {
            const double t = (cap - o.y) / d.y;
            const double x = o.x + d.x * t, z = o.z + d.z * t;
            // The last test admits a cap only when the origin lies beyond its plane: o.y = 3
            // passes for cap 1 and fails for cap -1. h.t is compared only once the wall has set
            // it.
            if (t > ray_epsilon && x * x + z * z <= 1.0 && (!found || t < h.t) && o.y * cap > 1.0) {
                h.t = t;
                h.normal = {0, cap, 0};
                found = true;
            }
        }
    }
    return found;
}

double checker(double u, double v, double size) {
    // floor keeps the squares even across zero, and fabs handles negative sums: u = -0.5, v = 0.2,
    // size 0.5 give -1 + 0, an odd square, hence 0.
    const double cu = std::floor(u / size), cv = std::floor(v / size);
    return std::fmod(std::fabs(cu + cv), 2.0) < 0.5 ? 1.0 : 0.0;
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

Vec3 normalized(Vec3 v) {
    const double len2 = dot(v, v);
    // Exactly unit (the axis normals of the flat shapes): the steps below would give v.
    if (len2 == 1.0) return v;
    const double len = std::sqrt(len2);
    // A zero, infinite or NaN length returns v unchanged, so callers that may pass such a vector
    // must check the result, as shade_with does.
    if (!(len > 0) || !std::isfinite(len)) return v;
    return v * (1.0 / len);
}

Vec3 apply(const double m[9], Vec3 v) {
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

std::optional<Shape> parse_shape(const std::string& name) {
    // Comparing with shape_name keeps the accepted spellings equal to the printed ones; case
    // matters. A new shape must be added to this list and to the string in shape_names.
    for (Shape s : {Shape::sphere, Shape::plane, Shape::cube, Shape::cylinder, Shape::ground}) {
        if (name == shape_name(s)) return s;
    }
    return std::nullopt;
}

const char* shape_name(Shape shape) {
    switch (shape) {
        case Shape::sphere: return "sphere";
        case Shape::plane: return "plane";
        case Shape::cube: return "cube";
        case Shape::cylinder: return "cylinder";
        case Shape::ground: return "ground";
    }
    return "sphere";
}

const char* shape_names() { return "sphere, plane, cube, cylinder, ground"; }

// Angles are in degrees in the order make_view applies them: about y, then x, then z.
Rotation default_rotation(Shape shape) {
    switch (shape) {
        case Shape::sphere: return {-30, 20, 0};
        case Shape::plane: return {-15, 10, 0};
        case Shape::cube: return {-35, 25, 0};
        case Shape::cylinder: return {-25, 20, 0};
        case Shape::ground: return {-25, 55, 0};
    }
    return {0, 0, 0};
}

View make_view(Shape shape, const std::optional<Rotation>& rotation, int width, int height) {
    View v;
    v.shape = shape;
    v.rotation = rotation ? *rotation : default_rotation(shape);
    double ry[9], rx[9], rz[9], ryx[9];
    rotation_y(v.rotation[0], ry);
    rotation_x(v.rotation[1], rx);
    rotation_z(v.rotation[2], rz);
    multiply(ry, rx, ryx);
    multiply(ryx, rz, v.object_transform);
    for (int i = 0; i < 3; ++i) {
        // The inverse of a rotation is its transpose, so no general inversion is needed. This
        // holds only while object_transform has no scale or shear.
        for (int k = 0; k < 3; ++k) v.world_transform[3 * i + k] = v.object_transform[3 * k + i];
    }
    v.camera.position = {0, 0, camera_distance};
    v.camera.tan_half_height = framing(shape) / camera_distance;
    v.camera.width = width;
    v.camera.height = height;
    // The camera position is the same for every primary ray, so it is taken to object space once
    // here.
    v.camera_in_object = apply(v.world_transform, v.camera.position);
    return v;
}

// px and py are in pixels from the top left corner, and fractions are allowed. For a 512 x 512
// picture, (256, 256) looks straight along -z.
Ray camera_ray(const Camera& camera, double px, double py) {
    const double aspect = static_cast<double>(camera.width) / static_cast<double>(camera.height);
    const double sx = (2.0 * px / camera.width - 1.0) * camera.tan_half_height * aspect;
    const double sy = (1.0 - 2.0 * py / camera.height) * camera.tan_half_height;
    return {camera.position, normalized({sx, sy, -1.0})};
}

namespace {

// `o` is ray.origin in object space.
SurfacePoint trace_from(const View& view, const Ray& ray, Vec3 o, double pixel_angle) {
    SurfacePoint s;
    // Set before the hit test, because the pixel loop passes the ray of a miss to backdrop.
    s.ray = ray;
    // A rotation keeps lengths, so d stays a unit vector and h.t is also the world distance.
    const Vec3 d = apply(view.world_transform, ray.direction);
    ObjectHit h{};
    bool hit = false;
    switch (view.shape) {
        case Shape::sphere: hit = hit_sphere(o, d, h); break;
        case Shape::plane: hit = hit_square(o, d, 2, h); break;
        case Shape::cube: hit = hit_cube(o, d, h); break;
        case Shape::cylinder: hit = hit_cylinder(o, d, h); break;
        case Shape::ground: hit = hit_square(o, d, 1, h); break;
    }
    if (!hit) return s;
    s.hit = true;
    s.distance = h.t;
    s.object_position = o + d * h.t;
    s.object_normal = normalized(h.normal);
    // Makes the normal face the viewer, for instance when a ray starts inside the sphere.
    if (dot(s.object_normal, d) > 0) s.object_normal = s.object_normal * -1.0;
    // Back to world: object_transform takes object to world.
    s.world_position = apply(view.object_transform, s.object_position);
    s.world_normal = normalized(apply(view.object_transform, s.object_normal));
    // At the centre of a 512 pixel sphere picture, the pitch is 2 * 0.27 / 512, about 0.00105, and
    // the distance 4, giving about 0.0042.
    s.footprint = h.t * pixel_angle;
    const double c = -dot(d, s.object_normal);
    // Kept in [1e-6, 1], since hit_sample divides by its square root; a grazing hit thus widens
    // the spot at most 1000 times.
    s.cos_incidence = c > 1e-6 ? (c < 1.0 ? c : 1.0) : 1e-6;
    return s;
}

}  // namespace

SurfacePoint trace(const View& view, const Ray& ray, double pixel_angle) {
    // Into object space: world_transform takes world to object.
    return trace_from(view, ray, apply(view.world_transform, ray.origin), pixel_angle);
}

SurfacePoint trace_primary(const View& view, double px, double py) {
    const Ray ray = camera_ray(view.camera, px, py);
    // Pixel pitch on an image plane one unit in front of the camera, shrunk by the
    // obliquity of off-axis rays.
    const double pitch = 2.0 * view.camera.tan_half_height / view.camera.height;
    // The direction is a unit vector with negative z, so -z is the cosine of its angle to the view
    // axis.
    return trace_from(view, ray, view.camera_in_object, pitch * -ray.direction.z);
}

Rgb backdrop(const Ray& ray) {
    constexpr double wall_z = -3.0;
    if (ray.direction.z < 0) {
        const double t = (wall_z - ray.origin.z) / ray.direction.z;
        const Vec3 p = ray.origin + ray.direction * t;
        // Nearly parallel rays reach the wall too far out for a useful pattern and take the
        // environment instead.
        if (std::fabs(p.x) < 1e6 && std::fabs(p.y) < 1e6) {
            const double c = checker(p.x, p.y, 0.5);
            // sRGB 0.72 and 0.45 greys, as linear light.
            return c > 0 ? Rgb{0.48, 0.48, 0.48} : Rgb{0.17, 0.17, 0.17};
        }
    }
    return environment(ray.direction);
}

// Expects a unit d: its y drives the blend from horizon to zenith, and the sun test compares a
// cosine.
Rgb environment(Vec3 d) {
    const Rgb horizon{0.80, 0.84, 0.90}, zenith{0.10, 0.27, 0.66};
    if (d.y >= 0) {
        Rgb sky = mix(horizon, zenith, std::sqrt(d.y));
        const Vec3 sun = scene_lights()[0].direction;
        const double c = dot(d, sun);
        if (c > 0.9986) sky = {sky.r + 8.0, sky.g + 7.6, sky.b + 6.8};  // a sun of about 3 degrees
        return sky;
    }
    // A checkered floor two units below, hazing into the horizon.
    const double t = -2.0 / d.y;
    const double c = checker(d.x * t, d.z * t, 1.0);
    const Rgb floor = c > 0 ? Rgb{0.30, 0.24, 0.17} : Rgb{0.09, 0.07, 0.05};
    // The horizon's share is exp(6 * d.y): about 0.55 at d.y = -0.1 and 0.0025 straight down. It
    // nears 1 at d.y = 0, where the sky starts with the same colour, so no seam shows.
    return mix(floor, horizon, std::exp(d.y * 6.0));
}

const std::array<Light, 2>& scene_lights() {
    // Built on the first call; C++ makes this initialisation safe when several render threads
    // arrive together. The order matters, as environment draws its sun at entry 0.
    static const std::array<Light, 2> lights = {Light{normalized({-0.55, 0.65, 0.55}), 1.0},
                                                Light{normalized({0.8, -0.1, 0.45}), 0.3}};
    return lights;
}

}  // namespace jxhost
