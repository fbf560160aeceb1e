#!/usr/bin/env python3
"""Windows DLL checks and the native-versus-Wine probe comparison.

  windows_compare.py exports DLL
      The DLL's export table holds `_mod_descrip` alone, in a data section, the DLL
      imports from the system C runtime and KERNEL32 only, and it runs no x87
      transcendental instruction.

  windows_compare.py compare --native-tool jx --native-module jxshaders.so \
      --tables jx_settings_dump --windows-probe jxprobe.exe --windows-module jxshaders.dll --work DIR
      Runs the same samples through `jx probe` and the Windows probe under Wine for every
      "ShaderHandler" server the module offers, and compares every channel.

The list of shaders and their default settings come from the native module itself (walked
through ctypes, as a host walks `_mod_descrip`), so shaders added later are picked up. For
the shaders known below, the settings files also cover every mapping and axis and switch
on their optional features, by field name from the shaders' settings tables.
"""

import argparse
import concurrent.futures
import ctypes
import json
import math
import os
import random
import re
import subprocess
import sys

RELATIVE_TOLERANCE = 1e-12  # per channel, see channel_difference
SAMPLE_COUNT = 300
WINE_JOBS = 4

# ---------------------------------------------------------------------------------------
# The DLL's tables, read with objdump.


def objdump(dll, flag):
    tool = os.environ.get("JX_MINGW_OBJDUMP", "i686-w64-mingw32-objdump")
    return subprocess.run([tool, flag, dll], check=True, capture_output=True, text=True).stdout


def check_exports(dll):
    private = objdump(dll, "-p")
    headers = objdump(dll, "-h")
    problems = []

    names = []
    if "[Ordinal/Name Pointer] Table" in private:
        table = private.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
        names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table, re.M)
    if names != ["_mod_descrip"]:
        problems.append(f"export names are {names}, expected exactly ['_mod_descrip']")

    # The one export must point into initialised, non-executable data.
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", private, re.M).group(1), 16)
    rvas = re.findall(r"^\s*\[\s*\d+\]\s+\+base\[\s*\d+\]\s+([0-9a-fA-F]+)\s+Export RVA", private, re.M)
    if len(rvas) != 1:
        problems.append(f"{len(rvas)} entries in the export address table, expected 1")
    else:
        rva = int(rvas[0], 16)
        section = None
        lines = headers.splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+", line)
            if m:
                size, vma = int(m.group(2), 16), int(m.group(3), 16) - base
                if vma <= rva < vma + size:
                    section = (m.group(1), lines[i + 1] if i + 1 < len(lines) else "")
        if section is None:
            problems.append(f"export RVA {rva:#x} lies in no section")
        elif "CODE" in section[1] or "DATA" not in section[1]:
            problems.append(f"_mod_descrip lies in {section[0]} ({section[1].strip()}), not in data")
        else:
            print(f"exports: _mod_descrip alone, at RVA {rva:#x} in {section[0]} ({section[1].strip()})")

    dlls = re.findall(r"^\s*DLL Name:\s*(\S+)", private, re.M)
    allowed = {"kernel32.dll", "msvcrt.dll"}
    extra = sorted({d for d in dlls if d.lower() not in allowed})
    if extra:
        problems.append(f"the DLL needs {extra} beyond KERNEL32 and msvcrt")
    else:
        print(f"imports: {', '.join(sorted(set(dlls)))}")

    # The module's elementary functions are its own SSE2 code (platform/): an x87
    # transcendental instruction may round differently from one processor to another.
    x87 = sorted(set(re.findall(r"\t(fsin|fcos|fsincos|fptan|fpatan|fyl2x|fyl2xp1|f2xm1)\b", objdump(dll, "-d"))))
    if x87:
        problems.append(f"the DLL runs the x87 instructions {', '.join(x87)}, whose bits may differ between processors")
    else:
        print("x87 transcendental instructions: none")

    for p in problems:
        print(f"windows-compare: {p}", file=sys.stderr)
    return (0, 1) if problems else (1, 0)


# ---------------------------------------------------------------------------------------
# The native module, walked as a host walks it.

HOST_GLOBAL = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32)
ACTIVATE = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int32, HOST_GLOBAL, ctypes.c_void_p, ctypes.c_void_p)
TRANSFER = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32)


class ServerEntry(ctypes.Structure):
    _fields_ = [("class_name", ctypes.c_char_p), ("server_name", ctypes.c_char_p), ("activate", ctypes.c_void_p)]


class ModuleInfo(ctypes.Structure):
    _fields_ = [("sync_word", ctypes.c_uint32), ("descriptor_version", ctypes.c_uint32),
                ("machine_word", ctypes.c_uint32), ("startup", ctypes.c_void_p),
                ("shutdown", ctypes.c_void_p), ("servers", ctypes.POINTER(ServerEntry))]


class SaveState(ctypes.Structure):
    _fields_ = [("text_mode", ctypes.c_int32), ("stream_handle", ctypes.c_void_p), ("write_bytes", TRANSFER)]


class HandlerTable(ctypes.Structure):
    _fields_ = [(n, ctypes.c_void_p) for n in
                ("create", "destroy", "copy", "load", "save", "init", "cleanup", "new_time", "evaluate",
                 "flags", "description")]


_item_info = (ctypes.c_void_p * 16)()


@HOST_GLOBAL
def _host_global(name, _use):
    # Only the rivets handler asks, and only whether the service exists.
    return ctypes.addressof(_item_info) if name == b"LW Item Info 2" else None


def native_handlers(module_path):
    """Server name -> default settings text, for every "ShaderHandler" server in table order."""
    lib = ctypes.CDLL(os.path.abspath(module_path))
    info = ModuleInfo.in_dll(lib, "_mod_descrip")
    ctypes.CFUNCTYPE(ctypes.c_int32)(info.startup)()
    result = {}
    i = 0
    while info.servers[i].class_name:
        entry = info.servers[i]
        i += 1
        if entry.class_name != b"ShaderHandler":
            continue
        name = entry.server_name.decode()
        table = HandlerTable()
        code = ACTIVATE(entry.activate)(2, _host_global, ctypes.addressof(table), None)
        if code != 0:
            raise SystemExit(f"windows-compare: activation of {name} returned {code}")
        err = ctypes.c_char_p()
        inst = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p))(table.create)(ctypes.byref(err))
        values = []

        @TRANSFER
        def write(_handle, buffer, length):
            values.append(ctypes.string_at(buffer, length).split(b"\0", 1)[0].decode())
            return length

        state = SaveState(1, None, write)
        ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(table.save)(inst, ctypes.addressof(state))
        ctypes.CFUNCTYPE(None, ctypes.c_void_p)(table.destroy)(inst)
        result[name] = [v.strip() for v in values]
    return result


# ---------------------------------------------------------------------------------------
# Settings files, built by field name from the settings tables (jx_settings_dump).


def settings_tables(dump_tool):
    """Server name -> {field name: its token positions}; the version is token 0."""
    p = subprocess.run([dump_tool], capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit(f"windows-compare: {dump_tool} failed: {p.stderr.strip()}")
    tables = {}
    for table in json.loads(p.stdout)["shaders"]:
        positions, at = {}, 1
        for field in table["fields"]:
            positions[field["name"]] = list(range(at, at + field["count"]))
            at += field["count"]
        tables[table["server"]] = dict(positions=positions, count=at, fields=table["fields"])
    return tables


def generic_fields(table):
    """KNOWN's entry for a shader it does not list, from the shader's settings table: the
    projection (or bump axis), seed and velocity by their usual names, the first other
    choice as the kind, and its switches all on, then every other one."""
    fields = {f["name"]: f for f in table["fields"]}
    out = {}
    if "mapping" in fields and "axis" in fields:
        out.update(mapping="mapping", axis="axis")
    elif "bump_axis" in fields:
        out["bump_axis"] = "bump_axis"
    if "seed" in fields:
        out["seed"] = "seed"
    velocity = [n for n in fields if n.endswith("velocity")]
    if velocity:
        out["velocity"] = velocity[0]
    for f in table["fields"]:
        r = f.get("range")
        if (f["kind"] == "long" and f["count"] == 1 and r and r[0] == 0 and r[1] >= 1 and r != [0, 1]
                and f["name"] not in ("mapping", "axis", "bump_axis")):
            out["kind"] = (f["name"], int(r[1]) + 1)
            break
    switches = [f["name"] for f in table["fields"]
                if f["kind"] == "long" and f["count"] == 1 and f.get("range") == [0, 1]]
    out["features"] = [{k: "1" for k in switches}, {k: str(i % 2) for i, k in enumerate(switches)}]
    return out


# For the shaders known here: the projection (or bump axis) fields, a pattern-kind field
# with its number of values, velocity fields, and feature switches that the defaults leave
# off. Others get the like from their settings tables (generic_fields).
ADJUST_ALL = ["adjust_bump", "adjust_color", "adjust_specularity", "adjust_diffusion", "adjust_luminosity",
              "adjust_reflectivity", "adjust_transparency", "adjust_refraction", "adjust_roughness"]
KNOWN = {
    "JX_Brick2Shader": dict(mapping="mapping", axis="axis", seed="seed",
                            features=[{"brick_types": "3", "type2_use_noise_coloring": "1",
                                       "type3_use_noise_coloring": "1", "use_chipping": "1",
                                       "width_randomization": "0.300000"},
                                      {"brick_types": "1", "use_chipping": "0"}]),
    "JX_BumpyShader": dict(kind=("noise_type", 6), mapping="mapping", axis="axis", seed="seed",
                           velocity="texture_velocity",
                           features=[{k: "1" for k in ADJUST_ALL}, {"adjust_color": "0", "adjust_bump": "1"}]),
    "JX_CellsShader": dict(mapping="mapping", axis="axis", seed="seed", velocity="texture_velocity",
                           features=[{"enturbulation": "1", "change_color": "1", "change_diffuse": "1"},
                                     {"enturbulation": "0"}]),
    "JX_Noise2Shader": dict(kind=("noise_type", 9), bump_axis="bump_axis", seed="seed", velocity="noise_velocity",
                            features=[{k: "1" for k in ADJUST_ALL}, {"invert_min": "1", "invert_max": "1"}]),
    "JX_RainShader": dict(bump_axis="bump_axis", seed="seed", time_driven=True,
                          features=[{k: "1" for k in ADJUST_ALL}, {"adjust_bump": "1", "adjust_color": "0"}]),
    "JX_RivetsShader": dict(mapping="mapping", axis="axis",
                            features=[{k: "1" for k in ["double_rivets_x", "double_rivets_y", "panel_edge_x",
                                                        "panel_edge_y", "adjust_rivet_color", "adjust_bump",
                                                        "set_rivet_specularity", "use_panel_noise"]},
                                      {"double_rivets_x": "0", "double_rivets_y": "0", "use_panel_noise": "1"}]),
    "JX_Scale2Shader": dict(kind=("geometry", 2), mapping="mapping", axis="axis",
                            features=[{"scale_types": "3", "use_turbulence": "1", "type2_use_noise_coloring": "1",
                                       "type3_use_noise_coloring": "1"},
                                      {"scale_types": "1", "use_turbulence": "0"}]),
    "JX_Shingle2Shader": dict(mapping="mapping", axis="axis", seed="seed",
                              features=[{"shingle_types": "3", "use_random_edging": "1", "use_diffuse_gradient": "1",
                                         "type2_use_noise_coloring": "1", "type3_use_noise_coloring": "1"},
                                        {"shingle_types": "1", "use_random_edging": "0"}]),
}


def is_integer_token(t):
    return re.fullmatch(r"-?\d+", t) is not None


def perturbed(tokens, rng, spread):
    """Every real setting scaled by a random factor in [1 - spread, 1 + spread]."""
    out = list(tokens)
    for i, t in enumerate(out):
        if i and not is_integer_token(t):
            out[i] = f"{float(t) * (1.0 + spread * rng.uniform(-1.0, 1.0)):.6f}"
    return out


def settings_variants(name, defaults, table, rng):
    """(label, tokens, or None for no settings file at all) in a fixed order."""
    variants = [("defaults", None)]
    if table is not None and len(defaults) != table["count"]:
        raise SystemExit(f"windows-compare: {name} stores {len(defaults)} values, its settings table "
                         f"{table['count']}")
    fields = None if table is None else KNOWN.get(name) or generic_fields(table)

    def at(field):
        if field not in table["positions"]:
            raise SystemExit(f"windows-compare: {name}: the settings table has no field '{field}'; "
                             f"update KNOWN in {__file__}")
        return table["positions"][field]

    def one(field):
        (position,) = at(field)
        return position

    variants.append(("saved-defaults", list(defaults)))
    for k in range(2):
        variants.append((f"perturbed-{k}", perturbed(defaults, rng, 0.3)))

    if fields is not None:
        combos = []
        if "mapping" in fields:
            combos = [(m, a) for m in range(4) for a in range(3)]
        elif "bump_axis" in fields:
            combos = [(None, a) for a in range(3)]
        kinds = fields["kind"][1] if "kind" in fields else 1
        count = max(len(combos), kinds)
        for i in range(count):
            t = perturbed(defaults, rng, 0.15) if i % 3 == 2 else list(defaults)
            labels = []
            if combos:
                mapping, axis = combos[i % len(combos)]
                if mapping is not None:
                    t[one(fields["mapping"])] = str(mapping)
                    labels.append(f"m{mapping}")
                t[one(fields["axis"] if "axis" in fields else fields["bump_axis"])] = str(axis)
                labels.append(f"a{axis}")
            if "kind" in fields:
                t[one(fields["kind"][0])] = str(i % kinds)
                labels.append(f"k{i % kinds}")
            for field, value in fields["features"][i % len(fields["features"])].items():
                t[one(field)] = value
            if "seed" in fields:
                t[one(fields["seed"])] = str(rng.randrange(0, 40000))
            if "velocity" in fields:
                for index in at(fields["velocity"]):
                    t[index] = f"{rng.uniform(-2.0, 2.0):.6f}"
            variants.append(("-".join(labels + [f"f{i % len(fields['features'])}"]), t))
    return variants


def time_options(name):
    # Unknown shaders are run at several times too: whether time matters is theirs to say.
    fields = KNOWN.get(name)
    animated = fields is None or "velocity" in fields or fields.get("time_driven", False)
    if not animated:
        return [[]]
    return [[], ["--time", "0.5", "--frame", "12"], ["--time", "2.75", "--frame", "66"],
            ["--time", "-13.125", "--frame", "-3"]]


# ---------------------------------------------------------------------------------------
# Samples.


def rotation(rng):
    # A random rotation from a random unit quaternion; world_transform is its transpose.
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in q))
    w, x, y, z = (c / n for c in q)
    return [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
            2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]


def unit(rng):
    v = [rng.gauss(0, 1) for _ in range(3)]
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def make_samples(rng, count):
    axes = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [0.0, 0.0, -1.0],
            [0.6, 0.8, 0.0], [0.0, 0.6, 0.8], [math.sqrt(0.5), math.sqrt(0.5), 0.0]]
    scales = [1.0, 1.0, 1.0, 0.01, 10.0, 1000.0]
    samples = []
    for i in range(count):
        s = {}
        if i < 8:
            # Lattice points, the origin and huge or tiny magnitudes.
            s["position"] = [[0.0, 0.0, 0.0], [1.0, 2.0, -3.0], [0.5, 0.5, 0.5], [1e-9, -1e-9, 1e-9],
                             [1e6, -2e6, 3e5], [-0.0, 0.25, -7.0], [123456.789, 0.001, -98765.4321],
                             [2.0, 2.0, 2.0]][i]
        else:
            scale = scales[i % len(scales)]
            s["position"] = [rng.uniform(-scale, scale) for _ in range(3)]
        s["normal"] = axes[i % len(axes)] if i % 5 == 0 else unit(rng)
        if i % 2:
            r = rotation(rng)
            s["object_transform"] = r
            s["world_transform"] = [r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]]
        if i % 3 == 0:
            s["spot_size"] = rng.choice([0.0005, 0.001, 0.004, 0.02])
        if i % 4 != 3:
            s["color"] = [rng.random() for _ in range(3)]
            for key in ("luminous", "diffuse", "specular", "mirror", "transparency", "roughness"):
                s[key] = rng.random()
            s["refraction_index"] = rng.uniform(1.0, 2.5)
        samples.append(s)
    return samples


# ---------------------------------------------------------------------------------------
# Running and comparing.


def windows_path(path):
    # Wine maps the Unix root to drive Z:.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(command, stdin_text, env=None):
    p = subprocess.run(command, input=stdin_text, capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


# Wine's server dropping a client under load says nothing about the module, so such a run
# is run again. A crash of the module itself is reported otherwise and is not retried.
WINE_FAILURE = re.compile(r"^wine client error", re.MULTILINE)
WINE_ATTEMPTS = 3


def run_wine(command, stdin_text):
    """`run` under Wine, run again when Wine itself failed; every such retry is reported."""
    for attempt in range(1, WINE_ATTEMPTS + 1):
        result = run(command, stdin_text)
        if result[0] == 0 or not WINE_FAILURE.search(result[2]) or attempt == WINE_ATTEMPTS:
            return result
        print(f"windows-compare: Wine itself failed ({result[2].strip()}); running again: "
              f"{' '.join(command[1:])}", file=sys.stderr)


def channels(record):
    """(channel, list of numbers, None for a non-finite one) in output order."""
    return [(key, value if isinstance(value, list) else [value]) for key, value in record.items()]


def same_double(a, b):
    # The probe prints the shortest text that reads back as the same double, so equal
    # numbers are equal bit patterns; only the sign of zero needs a second look.
    return a == b and (a is None or math.copysign(1.0, a) == math.copysign(1.0, b))


def channel_difference(a, b):
    """Relative difference of two values of one channel: the largest component difference
    over the largest component magnitude, so a unit normal is compared as one vector
    (a component near zero carries no more weight than the others)."""
    if any((x is None) != (y is None) for x, y in zip(a, b)):
        return math.inf
    pairs = [(x, y) for x, y in zip(a, b) if x is not None]
    scale = max([max(abs(x), abs(y)) for x, y in pairs] + [0.0])
    diff = max([abs(x - y) for x, y in pairs] + [0.0])
    return 0.0 if diff == 0 else diff / scale


def compare(args):
    rng = random.Random(19940412)
    os.makedirs(args.work, exist_ok=True)
    handlers = native_handlers(args.native_module)
    tables = settings_tables(args.tables)
    if not handlers:
        print("windows-compare: the module offers no ShaderHandler server", file=sys.stderr)
        return 0, 1
    samples = make_samples(rng, SAMPLE_COUNT)
    sample_text = "".join(json.dumps(s) + "\n" for s in samples)
    with open(os.path.join(args.work, "samples.jsonl"), "w") as f:
        f.write(sample_text)

    jobs = []
    for name, defaults in handlers.items():
        for label, tokens in settings_variants(name, defaults, tables.get(name), rng):
            settings = None
            if tokens is not None:
                settings = os.path.join(args.work, f"{name}-{label}.txt")
                with open(settings, "w") as f:
                    f.write(" " + " ".join(tokens) + "\n")
            for times in time_options(name):
                jobs.append((name, label, settings, times))

    wine = os.environ.get("JX_WINE", "wine")

    def one(job):
        name, label, settings, times = job
        extra = (["--settings", settings] if settings else []) + times
        native = run([args.native_tool, "probe", "--module", args.native_module, "--shader", name] + extra,
                     sample_text)
        wextra = (["--settings", windows_path(settings)] if settings else []) + times
        windows = run_wine([wine, args.windows_probe, "probe", "--module", windows_path(args.windows_module),
                            "--shader", name] + wextra, sample_text)
        return job, native, windows

    failures = []
    failed_runs = 0
    per_shader = {}
    worst = (0.0, None)
    differing = []

    # Judges one run, adding what disagrees to `failures`.
    def compare_run(job, native, windows):
        nonlocal worst
        name, label, _, times = job
        where = f"{name} {label} {' '.join(times) or '(no time)'}"
        if native[0] != 0 or windows[0] != 0:
            failures.append(f"{where}: exit {native[0]} native, {windows[0]} Windows: "
                            f"{native[2].strip()} | {windows[2].strip()}")
            return
        nlines, wlines = native[1].splitlines(), windows[1].splitlines()
        if len(nlines) != len(samples) or len(wlines) != len(samples):
            failures.append(f"{where}: {len(nlines)} native and {len(wlines)} Windows lines for "
                            f"{len(samples)} samples")
            return
        stats = per_shader.setdefault(name, dict(runs=0, samples=0, identical_samples=0, values=0,
                                                identical_values=0, channels=0, within=0, beyond=0))
        stats["runs"] += 1
        for index, (nl, wl) in enumerate(zip(nlines, wlines)):
            nch, wch = channels(json.loads(nl)), channels(json.loads(wl))
            if [(k, len(v)) for k, v in nch] != [(k, len(v)) for k, v in wch]:
                failures.append(f"{where} sample {index}: channels differ: {nl} | {wl}")
                continue
            stats["samples"] += 1
            sample_identical = True
            for (key, a), (_, b) in zip(nch, wch):
                stats["channels"] += 1
                identical = [same_double(x, y) for x, y in zip(a, b)]
                stats["values"] += len(a)
                stats["identical_values"] += sum(identical)
                if all(identical):
                    continue
                sample_identical = False
                rel = channel_difference(a, b)
                for i, (x, y) in enumerate(zip(a, b)):
                    if not identical[i]:
                        differing.append((where, index, key if len(a) == 1 else f"{key}[{i}]", x, y, rel))
                if rel > worst[0]:
                    worst = (rel, (where, index, key, a, b))
                if rel <= RELATIVE_TOLERANCE:
                    stats["within"] += 1
                else:
                    stats["beyond"] += 1
                    failures.append(f"{where} sample {index} {key}: native {a!r}, Windows {b!r} "
                                    f"(relative {rel:.3g})")
            if sample_identical:
                stats["identical_samples"] += 1

    with concurrent.futures.ThreadPoolExecutor(max_workers=WINE_JOBS) as pool:
        for job, native, windows in pool.map(one, jobs):
            failures_before = len(failures)
            compare_run(job, native, windows)
            if len(failures) > failures_before:
                failed_runs += 1

    total = dict(runs=0, samples=0, identical_samples=0, values=0, identical_values=0, channels=0, within=0,
                 beyond=0)
    print(f"{len(samples)} samples per run; a channel (the normal, the color, each scalar) agrees when its "
          f"largest component difference is within {RELATIVE_TOLERANCE:g} of its largest component")
    for name, st in per_shader.items():
        for k in total:
            total[k] += st[k]
        print(f"  {name}: {st['runs']} runs, {st['samples']} samples ({st['identical_samples']} bit-identical), "
              f"{st['values']} values ({st['identical_values']} bit-identical), {st['within']} of "
              f"{st['channels']} channels differ within tolerance, {st['beyond']} beyond")
    print(f"total: {total['runs']} runs, {total['samples']} samples ({total['identical_samples']} bit-identical), "
          f"{total['values']} values ({total['identical_values']} bit-identical); {total['channels']} channels, "
          f"{total['within']} differ within tolerance, {total['beyond']} beyond")
    if worst[1]:
        where, index, key, a, b = worst[1]
        print(f"largest difference: {worst[0]:.3g} relative at {where} sample {index} {key}: {a!r} vs {b!r}")
    if differing:
        with open(os.path.join(args.work, "differences.txt"), "w") as f:
            f.write("run\tsample\tvalue\tnative\tWindows\tchannel relative difference\n")
            for where, index, key, a, b, rel in differing:
                f.write(f"{where}\tsample {index}\t{key}\t{a!r}\t{b!r}\t{rel:.3g}\n")
        print(f"every differing value: {os.path.join(args.work, 'differences.txt')}")
    for f in failures[:40]:
        print(f"windows-compare: {f}", file=sys.stderr)
    if len(failures) > 40:
        print(f"windows-compare: ... {len(failures) - 40} more", file=sys.stderr)
    return len(jobs) - failed_runs, failed_runs


def behaviour(args):
    """The two probes agree on a bad input line and an unknown shader too, and so both
    modules offer the same servers."""
    wine = os.environ.get("JX_WINE", "wine")
    name = next(iter(native_handlers(args.native_module)))
    problems = []
    cases = [("bad line", ["--shader", name], '{"position":[1,2,3]}\n{"position":\n'),
             ("unknown shader", ["--shader", "JX_NoSuchShader"], '{"position":[1,2,3]}\n')]
    for label, extra, text in cases:
        n = run([args.native_tool, "probe", "--module", args.native_module] + extra, text)
        w = run_wine([wine, args.windows_probe, "probe", "--module", windows_path(args.windows_module)] + extra,
                     text)
        if n[0] != w[0] or n[1] != w[1] or n[0] == 0:
            problems.append(f"{label}: native exit {n[0]} {n[1]!r}, Windows exit {w[0]} {w[1]!r}")
        # The message after the tool's name: for an unknown shader it lists the servers offered.
        nmsg, wmsg = (t[2].split(":", 1)[-1].strip() for t in (n, w))
        if nmsg != wmsg:
            problems.append(f"{label}: native says {nmsg!r}, Windows {wmsg!r}")
    for p in problems:
        print(f"windows-compare: {p}", file=sys.stderr)
    return len(cases) - len(problems), len(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    e = sub.add_parser("exports")
    e.add_argument("dll")
    c = sub.add_parser("compare")
    for option in ("--native-tool", "--native-module", "--tables", "--windows-probe", "--windows-module", "--work"):
        c.add_argument(option, required=True)
    args = parser.parse_args()
    if args.command == "exports":
        passed, failed = check_exports(args.dll)
    else:
        counts = [behaviour(args), compare(args)]
        passed, failed = (sum(c[i] for c in counts) for i in (0, 1))
    # The closing count, which scripts/test-all adds to its own.
    print(f"checks: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
