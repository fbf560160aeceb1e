// The preview scene: one object of unit size under a fixed camera, its rotation
// (object <-> world), ray intersection, and the backdrop and environment that
// transparency and mirror reflection show.
//
//     jxhost::View v = jxhost::make_view(jxhost::Shape::sphere, std::nullopt, 512, 512);
//     jxhost::SurfacePoint s = jxhost::trace_primary(v, 255.5, 255.5);   // pixel centre
//     if (s.hit) ... s.object_position, s.world_normal ...
//
// Conventions: world Y is up, the camera sits on +Z looking at the origin, pixel
// rows run top to bottom. Matrices are 3x3, row after row, applied to row
// vectors (out[k] = sum_i v[i] * m[3i + k]), the way the module applies them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace jxhost {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Unit length; a zero or non-finite vector comes back unchanged (callers check).
Vec3 normalized(Vec3 v);
// v * m, the row-vector product.
Vec3 apply(const double m[9], Vec3 v);

// Object shapes, each fitting the cube [-1, 1]^3 of object space.
//   sphere:   radius 1.
//   plane:    the square |x|, |y| <= 1 at z = 0 (object normal +Z): the plane the
//             default planar Z projection of the two-dimensional patterns lies in.
//   cube:     [-1, 1]^3.
//   cylinder: radius 1 around the Y axis, |y| <= 1, with caps.
//   ground:   the square |x|, |z| <= 1 at y = 0 (object normal +Y), seen from
//             above: a water surface for patterns of the X-Z plane.
enum class Shape { sphere, plane, cube, cylinder, ground };

std::optional<Shape> parse_shape(const std::string& name);
const char* shape_name(Shape shape);
// The names accepted by parse_shape, for help texts.
const char* shape_names();

// Degrees: heading about Y, then pitch about X, then bank about Z.
using Rotation = std::array<double, 3>;
// The slight default rotation of each shape: enough that a shader which confuses
// object and world coordinates, or the two transforms, looks visibly wrong.
Rotation default_rotation(Shape shape);

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
};

struct Camera {
    Vec3 position;
    double tan_half_height = 0;  // tangent of half the vertical field of view
    int width = 0;
    int height = 0;
};

struct View {
    Shape shape = Shape::sphere;
    Rotation rotation{};
    double object_transform[9];  // object -> world
    double world_transform[9];   // world -> object (the transpose: a pure rotation)
    Camera camera;
    Vec3 camera_in_object;       // where every primary ray starts, in object space
};

// Missing rotation: the shape's default.
View make_view(Shape shape, const std::optional<Rotation>& rotation, int width, int height);

// The camera ray through the image point (px, py), in pixels from the top-left
// corner of the picture (a pixel centre is at (x + 0.5, y + 0.5)).
Ray camera_ray(const Camera& camera, double px, double py);

// Where a camera ray meets the object.
struct SurfacePoint {
    bool hit = false;
    Ray ray;
    double distance = 0;     // along the ray, world units (= object units: no scaling)
    Vec3 object_position;
    Vec3 object_normal;      // geometric, facing the camera
    Vec3 world_position;
    Vec3 world_normal;
    double footprint = 0;    // width of the pixel's cone at the hit, world units
    double cos_incidence = 0;  // between the ray and the geometric normal, in (0, 1]
};

SurfacePoint trace(const View& view, const Ray& ray, double pixel_angle);
// The ray through (px, py) and its hit; footprint from the pixel pitch.
SurfacePoint trace_primary(const View& view, double px, double py);

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// What a ray sees beyond the object, linear light: the checker backdrop behind the
// object, and the environment (sky, sun and a checkered floor) everywhere else.
Rgb backdrop(const Ray& ray);
Rgb environment(Vec3 direction);

// The two lights of the scene (world directions towards the lights) and their strengths.
struct Light {
    Vec3 direction;
    double intensity;
};
const std::array<Light, 2>& scene_lights();
inline constexpr double ambient_light = 0.08;

}  // namespace jxhost
