// Estimating a job from a timed sliver of it, and asking before a long one.
#include "host/work_estimate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/module_loader.h"
#include "host/parallel.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace jxhost {

namespace {

// Below this no machine the tool runs on takes a minute, so the timing is skipped.
constexpr double samples_always_quick = 1e6;

// Always false on Windows, so there confirm_large_work never prompts: work over the limit needs
// yes set or it throws.
bool stdin_is_terminal() {
#if defined(_WIN32)
    return false;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

std::string count_text(double n) {
    char text[64];
    if (n >= 1e9) {
        std::snprintf(text, sizeof text, "%.1f billion", n / 1e9);
    } else if (n >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f million", n / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f", n);
    }
    return text;
}

}  // namespace

double estimated_seconds(double samples, int workers, double seconds_per_sample) {
    // Assumes the work divides evenly over the workers; a count of zero or below is taken as one,
    // which avoids dividing by zero.
    return samples * seconds_per_sample / (workers > 0 ? workers : 1);
}

double seconds_per_sample(const std::function<void()>& sliver, double samples) {
    // The steady clock never steps back, so a change of system time cannot distort the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    sliver();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / samples;
}

std::string duration_text(double seconds) {
    char text[64];
    // Negated so that NaN lands here too, as does infinity.
    if (!(seconds < 1e12)) return "more than a lifetime";
    // Each unit runs on past its first whole step: 89 s stays "89 seconds", while 100 s gives "2
    // minutes".
    if (seconds < 90) {
        std::snprintf(text, sizeof text, "%.0f seconds", seconds);
    } else if (seconds < 90 * 60) {
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
    } else if (seconds < 48 * 3600) {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
    } else {
        std::snprintf(text, sizeof text, "%.1f days", seconds / 86400);
    }
    return text;
}

void confirm_large_work(const std::string& what, double samples, int workers,
                        const std::function<double()>& time_sample, bool yes) {
    if (yes || samples <= samples_always_quick) return;
    const double seconds = estimated_seconds(samples, workers, time_sample());
    // A NaN estimate fails this test and so still asks.
    if (seconds <= large_work_seconds) return;
    // For example, 2359296 samples at 0.001 s each on 8 threads come to 294.9 s: "2.4 million
    // samples, about 5 minutes on 8 threads".
    const std::string estimate = "this " + what + " evaluates " + count_text(samples) + " samples, about " +
                                 duration_text(seconds) + " on " + std::to_string(workers) +
                                 (workers == 1 ? " thread" : " threads");
    // Both ends must be terminals, as the question goes to stderr and the answer comes from stdin.
    if (stdin_is_terminal() && stderr_is_terminal()) {
        std::cerr << "jx " << what << ": " << estimate << ". Go ahead? [y/N] " << std::flush;
        std::string answer;
        // At end of input the answer stays empty, which counts as a no.
        std::getline(std::cin, answer);
        if (answer == "y" || answer == "Y" || answer == "yes") return;
        throw HostError("not started");
    }
    throw HostError(estimate + "; give --yes to go ahead");
}

}  // namespace jxhost
