// The `jx probe` line reader on any bytes: a line is refused with a message or read as a
// sample, and the line printed for a sample is JSON whose numbers read back as the
// sample's own doubles (null where JSON has none).
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "host/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> unknown;
    jx::ShadeSample s;
    try {
        s = jxhost::probe_sample_from_line(line, unknown);
    } catch (const jxhost::ProbeLineError& e) {
        if (std::string(e.what()).empty()) jxfuzz::fail("a line was refused without a reason", "probe");
        return 0;
    }
    const std::string out = jxhost::probe_channels_to_json(s);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception&) {
        jxfuzz::fail("the probe printed a line that is not JSON", "probe");
    }
    const char* names[] = {"normal", "color", "luminous", "diffuse", "specular", "mirror",
                           "transparency", "refraction_index", "roughness"};
    for (std::size_t c = 0; c < std::size(jxfuzz::channels); ++c) {
        const jxfuzz::Channel& ch = jxfuzz::channels[c];
        const double* v = jxfuzz::channel_values(s, ch);
        for (int i = 0; i < ch.count; ++i) {
            const nlohmann::json& got = ch.count == 1 ? j.at(names[c]) : j.at(names[c]).at(i);
            if (!std::isfinite(v[i])) {
                if (!got.is_null()) jxfuzz::fail("a value JSON can not hold was not printed as null", names[c]);
                continue;
            }
            const double back = got.get<double>();
            if (std::memcmp(&back, &v[i], sizeof back) != 0) {
                jxfuzz::fail("a printed number does not read back as the same double", names[c]);
            }
        }
    }
    return 0;
}
