// Very large work asks first: a render or bake that would run for more than about a
// minute on this machine says so, with its estimate, and goes ahead only when told to
// (--yes, or an answer on the terminal).
//
//     confirm_large_work("render", 512.0 * 512 * 9, workers, [&] { return seconds_for_1024_samples(); }, yes);
#pragma once

#include <functional>
#include <string>

namespace jxhost {

// Work beyond this many seconds asks first.
inline constexpr double large_work_seconds = 60;

// Seconds that `samples` shading samples take on `workers` threads, when one thread
// takes `seconds_per_sample` for each.
double estimated_seconds(double samples, int workers, double seconds_per_sample);

// The seconds one call of `sliver` takes for each of its `samples` samples.
double seconds_per_sample(const std::function<void()>& sliver, double samples);

// "45 seconds", "12 minutes", "3.2 hours".
std::string duration_text(double seconds);

// Returns when the work of `samples` samples on `workers` threads is estimated to take
// at most large_work_seconds, or when `yes` is set or the user answers yes on the
// terminal; throws HostError with the estimate otherwise. `time_sample` times a few
// samples on one thread and answers the seconds per sample; it is called only when the
// work is large enough for the answer to matter.
void confirm_large_work(const std::string& what, double samples, int workers,
                        const std::function<double()>& time_sample, bool yes);

}  // namespace jxhost
