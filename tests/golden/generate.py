#!/usr/bin/env python3
"""Writes the golden fixture: what every shader of the module answers at fixed settings
and samples, one JSON-lines file per shader, replayed by tests/golden_test.cpp.

    python3 tests/golden/generate.py [--tool build/jx] [--module build/jxshaders.so] [--tables build/jx_settings_dump]

Run it only for an intended change of behaviour, and review the diff it makes: the
settings and samples are drawn from fixed seeds, so only the results of the changed
behaviour move. Never run it to make an optimisation pass the replay.

Each file holds, one JSON value a line:
  {"about": ..., "server": NAME}                   what the file is, and whose
  {"case": LABEL, "settings": TEXT, "frame": N, "time": T}
      one instance: created, loaded from TEXT (null: no load), initialised, then
      new_time(N, T) (T null: not called); cases are numbered from 0 in file order
  {"input": SAMPLE}                                a sample as `jx probe` reads it;
                                                   numbered from 0 in file order
  [CASE, INPUT, CHANGED]                           the channels after evaluate that
      differ from the sample's own (bit for bit), keyed as `jx probe` prints them;
      the results of one case are in evaluation order on one instance
"""

import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

INPUT_COUNT = 128
# A variant case evaluates every SUBSET-th input (a different residue per case), a case
# at the defaults all of them: every input meets several settings, and the files stay small.
SUBSET = 4
VARIANTS = 12
TIMES = [(12, 0.5), (66, 2.75), (-3, -13.125), (250, 40.0625), (0, 0.0), (7, 1.375)]

# Per shader, by the field names of its settings table (from jx_settings_dump): what the
# variants change; a shader without an entry gets them from its table (generic_shader). `defaults`: stored values that differ from the table's defaults;
# `kind`: a pattern or element-type field and its values; `features`: switches set in
# turn; `animated`: a velocity field, or True when time drives the pattern without one.
SHADERS = [
    dict(name="brick2", server="JX_Brick2Shader",
         mapping="mapping", axis="axis", center="texture_center", seed="seed", kind=("brick_types", ["1", "2", "3"]),
         features=[{"use_chipping": "1"}, {"use_chipping": "0", "width_randomization": "0.350000"},
                   {"use_chipping": "1", "type2_use_noise_coloring": "0", "type3_use_noise_coloring": "1",
                    "chip_threshold": "0.400000"},
                   {"use_chipping": "1", "width_randomization": "0.200000", "type2_fraction": "0.450000",
                    "type3_fraction": "0.350000"}]),
    dict(name="bumpy", server="JX_BumpyShader",
         mapping="mapping", axis="axis", center="texture_center", seed="seed",
         kind=("noise_type", [str(k) for k in range(6)]), animated="texture_velocity",
         features=[{"threshold": "0.200000"},
                   {**{k: "1" for k in ["adjust_color", "adjust_bump", "adjust_specularity", "adjust_diffusion",
                                        "adjust_luminosity", "adjust_reflectivity", "adjust_transparency",
                                        "adjust_refraction", "adjust_roughness"]}, "threshold": "0.350000"},
                   {"adjust_color": "0", "adjust_bump": "1", "threshold": "0.050000", "contrast": "0.750000"},
                   {"adjust_specularity": "1", "adjust_transparency": "1", "threshold": "0.300000",
                    "contrast": "0.250000", "mask_threshold": "0.300000"}]),
    dict(name="cells", server="JX_CellsShader",
         mapping="mapping", axis="axis", center="texture_center", seed="seed",
         kind=("enturbulation", ["0", "1", "2", "3"]), animated="texture_velocity",
         features=[{"change_color": "1", "turbulence": "0.600000", "turbulence_passes": "5.500000"},
                   {"change_color": "0", "change_diffuse": "1", "contrast": "0.800000"},
                   {"change_color": "1", "change_diffuse": "0", "bias": "0.300000"}]),
    dict(name="noise2", server="JX_Noise2Shader",
         bump_axis="bump_axis", center="texture_center", seed="seed",
         kind=("noise_type", [str(k) for k in range(9)]), animated="noise_velocity",
         features=[{"adjust_bump": "1"},
                   {k: "1" for k in ["adjust_bump", "adjust_color", "adjust_specularity", "adjust_diffusion",
                                     "adjust_luminosity", "adjust_reflectivity", "adjust_transparency",
                                     "adjust_refraction", "adjust_roughness"]},
                   {"min_threshold": "0.300000", "max_threshold": "0.700000", "invert_min": "1"},
                   {"adjust_bump": "1", "min_threshold": "0.200000", "max_threshold": "0.600000", "invert_max": "1",
                    "specularity_target": "0.250000"}]),
    dict(name="rain", server="JX_RainShader",
         bump_axis="bump_axis", center="texture_center", seed="seed", animated=True,
         features=[{"adjust_bump": "1", "rain_intensity": "1.500000", "ring_width": "0.200000"},
                   {**{k: "1" for k in ["adjust_bump", "adjust_color", "adjust_specularity", "adjust_diffusion",
                                        "adjust_luminosity", "adjust_reflectivity", "adjust_transparency",
                                        "adjust_refraction", "adjust_roughness"]}, "rain_intensity": "2.000000"},
                   {"adjust_bump": "1", "adjust_color": "0", "rain_intensity": "2.500000"},
                   {"adjust_bump": "1", "ring_width": "0.250000", "max_ring_radius": "1.800000",
                    "wave_speed": "0.600000"}]),
    # The two mottling defaults as the panel's bias sliders give them back.
    dict(name="rivets", server="JX_RivetsShader",
         defaults={"noise_strength": "0.506602", "color_randomization": "0.204550"},
         mapping="mapping", axis="axis", center="texture_center",
         features=[{"rivet_radius_x": "10.000000", "rivet_radius_y": "12.000000", "rivets_per_panel_x": "4",
                    "rivets_per_panel_y": "4", "edge_width_x": "6.000000", "edge_width_y": "5.000000"},
                   {"double_rivets_x": "0", "double_rivets_y": "0", "use_panel_noise": "0",
                    "rivet_radius_x": "10.000000", "rivet_radius_y": "12.000000", "rivets_per_panel_x": "4",
                    "rivets_per_panel_y": "3"},
                   {"panel_edge_x": "0", "adjust_rivet_color": "0", "set_rivet_specularity": "0",
                    "panel_size_x": "0.500000", "panel_size_y": "0.700000", "rivet_radius_x": "6.000000",
                    "rivet_radius_y": "5.000000", "rivets_per_panel_x": "3", "rivets_per_panel_y": "3"},
                   {"panel_edge_y": "0", "adjust_bump": "0", "edge_width_x": "12.000000",
                    "edge_width_y": "9.000000", "rivets_per_panel_x": "7", "rivets_per_panel_y": "5",
                    "rivet_radius_x": "3.000000", "rivet_radius_y": "8.000000"}]),
    dict(name="scale2", server="JX_Scale2Shader",
         mapping="mapping", axis="axis", kind=("geometry", ["0", "1"]),
         features=[{"scale_types": "1"}, {"scale_types": "2", "use_turbulence": "1", "color_randomization": "0.300000"},
                   {"scale_types": "3", "use_turbulence": "1", "type2_use_noise_coloring": "0",
                    "type2_fraction": "0.350000", "type3_fraction": "0.400000", "color_randomization": "0.150000"}]),
    # The two randomization defaults as the panel's bias sliders give them back.
    dict(name="shingle2", server="JX_Shingle2Shader",
         defaults={"color_randomization": "0.506602", "size_randomization": "0.506602"},
         mapping="mapping", axis="axis", center="texture_center", seed="seed",
         kind=("shingle_types", ["1", "2", "3"]),
         features=[{}, {"use_random_edging": "0", "use_diffuse_gradient": "0", "edge_width": "60.000000"},
                   {"use_random_edging": "1", "use_diffuse_gradient": "1", "diffuse_min": "0.400000",
                    "type3_use_noise_coloring": "1", "type3_fraction": "0.300000"},
                   {"use_random_edging": "1", "use_diffuse_gradient": "0", "type2_use_noise_coloring": "0",
                    "type2_fraction": "0.400000", "size_randomization": "0.200000"}]),
]

# The sample channels `jx probe` reads, with its defaults, and those it prints.
SAMPLE_DEFAULTS = {
    "spot_size": 0.001, "normal": [0.0, 0.0, 1.0],
    "object_transform": [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0],
    "world_transform": [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0],
    "color": [0.5, 0.5, 0.5], "luminous": 0.0, "diffuse": 0.8, "specular": 0.2, "mirror": 0.0,
    "transparency": 0.0, "refraction_index": 1.0, "roughness": 0.5,
}
OUTPUT_KEYS = ["normal", "color", "luminous", "diffuse", "specular", "mirror", "transparency",
               "refraction_index", "roughness"]


def short(x, digits):
    # Inputs need not be full doubles; fewer digits keep the files small.
    return float(f"{x:.{digits}g}")


def is_integer_token(t):
    return t.lstrip("-").isdigit()


# Only random() is promised to give the same sequence on every Python version, so every
# draw is made from it.


def uniform(rng, lo, hi):
    return lo + (hi - lo) * rng.random()


def below(rng, n):
    return int(rng.random() * n)


def direction(rng, dimensions):
    # Uniform on the sphere: a point of the ball, by rejection, scaled to unit length.
    while True:
        v = [2.0 * rng.random() - 1.0 for _ in range(dimensions)]
        n = math.sqrt(sum(c * c for c in v))
        if 0.01 < n <= 1.0:
            return [c / n for c in v]


# ---------------------------------------------------------------------------------------
# Settings.


class Layout:
    """One shader's stored sequence from its settings table: the token positions of each
    field (the version is token 0) and the table's defaults in text form."""

    def __init__(self, table):
        self.table = table
        self.positions = {}
        self.defaults = [str(table["format_version"])]
        for field in table["fields"]:
            self.positions[field["name"]] = list(range(len(self.defaults), len(self.defaults) + field["count"]))
            for value in field["default"]:
                self.defaults.append(str(value) if field["kind"] == "long" else f"{value:.6f}")

    def of(self, name):
        if name not in self.positions:
            raise SystemExit(f"generate: the settings table has no field '{name}'")
        return self.positions[name]

    def one(self, name):
        (position,) = self.of(name)
        return position


def generic_shader(layout):
    """What the variants change for a shader without an entry in SHADERS, read from its
    settings table: the projection (or bump axis), the seed and the centre by their usual
    names, the first other choice as the kind, its switches as the features, and time for
    every variant, since only the shader knows whether time moves it."""
    table = layout.table
    name = table["server"].removeprefix("JX_").removesuffix("Shader").lower()
    fields = {f["name"]: f for f in table["fields"]}
    shader = dict(name=name, server=table["server"], animated=True)
    if "mapping" in fields and "axis" in fields:
        shader.update(mapping="mapping", axis="axis")
    elif "bump_axis" in fields:
        shader.update(bump_axis="bump_axis")
    for key, field in (("seed", "seed"), ("center", "texture_center")):
        if field in fields:
            shader[key] = field
    velocity = [f["name"] for f in table["fields"] if f["name"].endswith("velocity")]
    if velocity:
        shader["animated"] = velocity[0]
    switches = [f["name"] for f in table["fields"]
                if f["kind"] == "long" and f["count"] == 1 and f.get("range") == [0, 1]]
    for f in table["fields"]:
        r = f.get("range")
        if (f["kind"] == "long" and f["count"] == 1 and r and r[1] > r[0] and r != [0, 1]
                and f["name"] not in ("mapping", "axis", "bump_axis")):
            shader["kind"] = (f["name"], [str(v) for v in range(int(r[0]), int(r[1]) + 1)])
            break
    shader["features"] = [{k: "1" for k in switches}, {k: "0" for k in switches},
                          {k: str(i % 2) for i, k in enumerate(switches)}]
    return shader


def settings_tables(dump_tool):
    p = subprocess.run([dump_tool], capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit(f"generate: {dump_tool} failed: {p.stderr.strip()}")
    return {table["server"]: Layout(table) for table in json.loads(p.stdout)["shaders"]}


def perturbed(tokens, rng, spread):
    """Every real setting scaled by a random factor in [1 - spread, 1 + spread]."""
    return [t if i == 0 or is_integer_token(t) else f"{float(t) * (1.0 + spread * uniform(rng, -1.0, 1.0)):.6f}"
            for i, t in enumerate(tokens)]


def cases(shader, layout, rng):
    """(label, tokens or None, frame, time or None) in file order."""
    defaults = list(layout.defaults)
    for name, value in shader.get("defaults", {}).items():
        defaults[layout.one(name)] = value
    result = [("defaults", None, None, None)]
    if shader.get("animated") is True:
        # Time drives this pattern even at its defaults.
        result += [(f"defaults-t{t}", None, f, t) for f, t in TIMES[:2]]
    projected = "mapping" in shader
    for i in range(VARIANTS):
        t = perturbed(defaults, rng, 0.25) if i % 3 == 2 else list(defaults)
        labels = []
        if projected:
            # Every mapping meets every axis once.
            mapping, axis = divmod(i, 3)
            t[layout.one(shader["mapping"])], t[layout.one(shader["axis"])] = str(mapping), str(axis)
            labels += [f"m{mapping}", f"a{axis}"]
        elif "bump_axis" in shader:
            t[layout.one(shader["bump_axis"])] = str(i % 3)
            labels.append(f"a{i % 3}")
        if "kind" in shader:
            name, values = shader["kind"]
            index = layout.one(name)
            t[index] = values[i % len(values)]
            labels.append(f"k{t[index]}")
        features = shader["features"]
        for name, value in features[i % len(features)].items():
            t[layout.one(name)] = value
        labels.append(f"f{i % len(features)}")
        if "seed" in shader:
            t[layout.one(shader["seed"])] = str(below(rng, 32768))
        if i % 2 == 1 and "center" in shader:
            for index in layout.of(shader["center"]):
                t[index] = f"{uniform(rng, -1.0, 1.0):.6f}"
        frame, time = None, None
        animated = shader.get("animated")
        if animated:
            if animated is not True:
                for index in layout.of(animated):
                    t[index] = f"{uniform(rng, -2.0, 2.0):.6f}"
            frame, time = TIMES[i % len(TIMES)]
        if len(t) != len(defaults):
            raise SystemExit(f"generate: {shader['name']}: token count changed")
        result.append(("-".join(labels), t, frame, time))
    return result


# ---------------------------------------------------------------------------------------
# Samples.


def rotation(rng):
    # A random rotation from a random unit quaternion.
    w, x, y, z = direction(rng, 4)
    return [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
            2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]


SPECIAL_POSITIONS = [[0.0, 0.0, 0.0], [1.0, 2.0, -3.0], [0.5, 0.5, 0.5], [1e-9, -1e-9, 1e-9],
                     [1e6, -2e6, 3e5], [-0.0, 0.25, -7.0], [123456.789, 0.001, -98765.4321], [2.0, 2.0, 2.0]]
H = 0.7071068
AXES = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [0.0, 0.0, -1.0], [0.6, 0.8, 0.0], [0.0, 0.6, 0.8],
        [H, H, 0.0], [H, 0.0, -H], [0.0, -H, H], [-H, H, 0.0], [0.5, 0.5, 0.5]]
SCALES = [0.05, 0.5, 1.0, 1.0, 2.0, 20.0, 1000.0]


def make_inputs(rng):
    inputs = []
    for i in range(INPUT_COUNT):
        s = {}
        if i < len(SPECIAL_POSITIONS):
            s["position"] = SPECIAL_POSITIONS[i]
        else:
            scale = SCALES[i % len(SCALES)]
            s["position"] = [short(uniform(rng, -scale, scale), 7) for _ in range(3)]
        if i % 3 == 0:
            # Axis normals and equal components, untransformed, meet the ties of the cubic
            # axis choice; every residue of SUBSET gets some.
            s["normal"] = AXES[(i // 3) % len(AXES)]
        else:
            s["normal"] = [short(c, 7) for c in direction(rng, 3)]
        if i % 3 != 0 and i % 2:
            # object_transform takes object to world, world_transform back: its transpose.
            r = [short(c, 7) for c in rotation(rng)]
            s["object_transform"] = r
            s["world_transform"] = [r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]]
        if i % 3 == 0:
            s["spot_size"] = [0.0005, 0.001, 0.004, 0.02][below(rng, 4)]
        if i % 4 != 3:
            s["color"] = [short(rng.random(), 4) for _ in range(3)]
            for key in ("luminous", "diffuse", "specular", "mirror", "transparency", "roughness"):
                s[key] = short(rng.random(), 4)
            s["refraction_index"] = short(uniform(rng, 1.0, 2.5), 4)
        inputs.append(s)
    return inputs


# ---------------------------------------------------------------------------------------
# Running the probe and writing the fixture.


def same(a, b):
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def changed_channels(sample, out, where):
    changed = {}
    for key in OUTPUT_KEYS:
        got = out[key]
        values = got if isinstance(got, list) else [got]
        if any(v is None for v in values):
            raise SystemExit(f"generate: {where}: '{key}' is not finite; the fixture holds finite values only")
        before = sample.get(key, SAMPLE_DEFAULTS[key])
        before = before if isinstance(before, list) else [before]
        if not all(same(float(a), float(b)) for a, b in zip(values, before)):
            changed[key] = got
    return changed


def probe(args, shader, tokens, frame, time, lines, work):
    command = [args.tool, "probe", "--module", args.module, "--shader", shader["server"]]
    if tokens is not None:
        path = os.path.join(work, "settings.txt")
        with open(path, "w") as f:
            f.write(" " + " ".join(tokens) + "\n")
        command += ["--settings", path]
    if time is not None:
        command += ["--time", repr(time), "--frame", str(frame)]
    p = subprocess.run(command, input="".join(lines), capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit(f"generate: {' '.join(command)} failed: {p.stderr.strip()}")
    # Integers read as floats keep the sign of a zero printed as -0.
    return [json.loads(line, parse_int=float) for line in p.stdout.splitlines()]


def generate(args, shader, layout, work):
    rng = random.Random(zlib.crc32(shader["name"].encode()))
    inputs = make_inputs(rng)
    input_lines = [json.dumps(s, separators=(",", ":")) + "\n" for s in inputs]
    case_list = cases(shader, layout, rng)

    out = [json.dumps({"about": "one shader at fixed settings and samples; written by tests/golden/generate.py "
                                "(its docstring gives the format), replayed by tests/golden_test.cpp",
                       "server": shader["server"]})]
    for label, tokens, frame, time in case_list:
        out.append(json.dumps({"case": label, "settings": None if tokens is None else " " + " ".join(tokens),
                               "frame": frame, "time": time}))
    out += [json.dumps({"input": s}, separators=(",", ":")) for s in inputs]

    report = []
    for c, (label, tokens, frame, time) in enumerate(case_list):
        chosen = list(range(INPUT_COUNT)) if tokens is None else [i for i in range(INPUT_COUNT) if i % SUBSET == c % SUBSET]
        results = probe(args, shader, tokens, frame, time, [input_lines[i] for i in chosen], work)
        if len(results) != len(chosen):
            raise SystemExit(f"generate: {shader['name']} {label}: {len(results)} results for {len(chosen)} inputs")
        touched = {}
        for i, result in zip(chosen, results):
            changed = changed_channels(inputs[i], result, f"{shader['name']} {label} input {i}")
            for key in changed:
                touched[key] = touched.get(key, 0) + 1
            out.append(json.dumps([c, i, changed], separators=(",", ":")))
        report.append(f"  {label:<22} {len(chosen):>3} samples; changed: " +
                      ", ".join(f"{k} {n}" for k, n in touched.items()))

    path = os.path.join(HERE, shader["name"] + ".jsonl")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{os.path.relpath(path, ROOT)}: {len(case_list)} cases, {os.path.getsize(path)} bytes")
    if args.verbose:
        print("\n".join(report))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "jx"), help="the jx tool")
    parser.add_argument("--module", help="the module (default: the one beside the tool)")
    parser.add_argument("--tables", help="jx_settings_dump, which prints the settings tables (default: beside the tool)")
    parser.add_argument("--verbose", action="store_true", help="how many samples each case changed, by channel")
    args = parser.parse_args()
    if args.module is None:
        args.module = os.path.join(os.path.dirname(args.tool), "jxshaders.so")
    if args.tables is None:
        args.tables = os.path.join(os.path.dirname(args.tool), "jx_settings_dump")
    layouts = settings_tables(args.tables)
    known = {shader["server"]: shader for shader in SHADERS}
    for server in known:
        if server not in layouts:
            raise SystemExit(f"generate: the settings tables have no {server}")
    with tempfile.TemporaryDirectory() as work:
        # Every shader the tables list; one without an entry above gets its variants from its table.
        for server, layout in layouts.items():
            generate(args, known.get(server) or generic_shader(layout), layout, work)


if __name__ == "__main__":
    sys.exit(main())
