// The noise shader: one of nine noises of the object-space position, shaped by
// two thresholds into a weight that blends the surface channels and bumps the
// normal about an axis.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/shader_handler.h"
#include "frame/settings_stream.h"
#include "frame/settings_table.h"
#include "frame/shader_lifecycle.h"
#include "noise/noise_context.h"
#include "shading/surface_adjust.h"

namespace jx {

enum Noise2Type : std::int32_t {
    noise2_value = 0,
    noise2_value_gradient = 1,
    noise2_sparse_convolution = 2,
    noise2_fbm = 3,
    noise2_variable_lacunarity = 4,
    noise2_variable_lacunarity_fbm = 5,
    noise2_fractalsum = 6,
    noise2_turbulence = 7,
    noise2_shaped = 8,
    noise2_type_count = 9,
};

struct Noise2Instance {
    std::int32_t noise_type;
    double noise_size[3];
    double noise_velocity[3];
    double texture_center[3];
    double min_threshold;
    double max_threshold;
    std::int32_t invert_min;
    std::int32_t invert_max;
    NoiseContext noise;
    SurfaceAdjust surface;
    double velocity_offset[3];  // noise_velocity x time, from new_time
};
static_assert(std::is_trivially_copyable_v<Noise2Instance>);

extern const char noise2_server_name[];  // "JX_Noise2Shader"
inline constexpr std::int32_t noise2_format_version = 240;

// The stored settings (noise2_table.cpp).
extern const ShaderSettings noise2_settings;

// The handler parts (noise2_settings.cpp); every default of a record: shader_defaults(noise2_parts, record).
extern const ShaderParts<Noise2Instance> noise2_parts;

// Lifecycle (noise2_settings.cpp).
error_text noise2_init(void* instance);
error_text noise2_new_time(void* instance, std::int32_t frame, double time);
std::int32_t noise2_handler_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Settings panel, the "ShaderInterface" server (noise2_panel.cpp).
std::int32_t noise2_panel_activate(std::int32_t version, HostGlobal global, void* local, void* data);

// Evaluation (noise2_evaluate.cpp).
double noise2_pattern(const Noise2Instance& inst, const double q[3]);
// The weight m in (0, 1] of a clamped pattern value g, or false when the sample stays unchanged.
bool noise2_threshold_weight(const Noise2Instance& inst, double g, double& m);
void noise2_evaluate(void* instance, ShadeSample* sample);

}  // namespace jx
