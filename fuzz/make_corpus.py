#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora, fuzz/corpus/TARGET/, from the module's defaults.

Each shader's stored defaults come from `jx edit` (text form) and are turned into the binary
form here (a text value with a decimal point is a double, the rest 32-bit integers). Run it
again when a shader's stored sequence changes:

    python3 fuzz/make_corpus.py [--tool build/jx]

The input layouts are those the targets' first comments describe.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def shaders(tool):
    out = subprocess.run([tool, "list"], check=True, capture_output=True, text=True).stdout
    return [line.split()[1] for line in out.splitlines()[1:] if line.startswith("ShaderHandler ")]


def defaults(tool, name):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "d.txt")
        subprocess.run([tool, "edit", "--shader", name, "--out", path], check=True, capture_output=True)
        with open(path) as f:
            return f.read().strip()


def binary(text):
    out = b""
    for token in text.split():
        out += struct.pack(">d", float(token)) if "." in token else struct.pack(">i", int(token))
    return out


def f64(v):
    return b"\xff" + struct.pack("<d", v)  # a hostile_double past the table: 8 raw bytes


def sample(mask=0, position=(0.3, 0.7, 0.1)):
    """An evaluate: the position, then for each bit of `mask` its fields (spot size, normal,
    both transforms, the channels) as picks from the target's table of hostile values."""
    out = bytes([0, mask]) + b"".join(f64(p) for p in position)
    for bit, count in ((1, 1), (2, 3), (4, 9), (8, 9), (16, 10)):
        if mask & bit:
            out += bytes((k * 5 + bit) % 17 for k in range(count))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default="build/jx")
    args = ap.parse_args()
    names = shaders(args.tool)
    corpus = os.path.join(HERE, "corpus")
    seeds = {t: {} for t in ("sample_contract_fuzz", "stream_roundtrip_fuzz", "panel_fuzz", "probe_line_fuzz",
                             "edit_script_fuzz", "settings_text_fuzz")}
    for i, name in enumerate(names):
        short = name.removeprefix("JX_").removesuffix("Shader").lower()
        text = defaults(args.tool, name)
        for form, stream in (("text", text.encode()), ("binary", binary(text))):
            head = bytes([i, 1 if form == "text" else 0])
            ops = (b"\x01" + sample() + sample(0x1f, (1e300, -2.5, 7.0)) +
                   b"\x02" + struct.pack("<i", 3) + f64(0.5) + b"\x01" + f64(2.0) +
                   b"\x03" + sample(0x06) + b"\x01" + b"\x04" + bytes([1 if form == "text" else 0]) +
                   struct.pack("<H", len(stream)) + stream + b"\x01" + sample(0x08) + b"\x05")
            seeds["sample_contract_fuzz"][f"{short}_{form}"] = head + struct.pack("<H", len(stream)) + stream + ops
            seeds["stream_roundtrip_fuzz"][f"{short}_{form}"] = head + stream
        seeds["settings_text_fuzz"][short] = bytes([i]) + text.encode()
        # Every page confirmed with its values delivered back, and every page cancelled.
        seeds["panel_fuzz"][f"{short}_confirm"] = bytes([i, 2, 0]) + b"\x01\x00\x03" * 200
        seeds["panel_fuzz"][f"{short}_cancel"] = bytes([i, 2, 0]) + b"\x01\x00\x00" * 200
        seeds["edit_script_fuzz"][short] = bytes([i]) + json.dumps(
            {"pages": [{"set": [{"index": 2, "value": 0.25}]}, {"answer": "cancel"}]}).encode()
    seeds["edit_script_fuzz"]["noise_labels"] = bytes([names.index("JX_Noise2Shader")]) + json.dumps(
        {"pages": [{"set": {"Noise Types: ": "Turbulence", "Random Seed: ": 99}},
                   {"set": [{"label": "fBm Octaves (1 to 12): ", "value": 4.0}, {"label": "Diffusion", "value": True}]}],
         "display": {"width": 640, "height": 480}}).encode()
    seeds["probe_line_fuzz"]["position"] = b'{"position": [0.3, 0.7, 0.1]}'
    seeds["probe_line_fuzz"]["every_key"] = json.dumps(
        {"position": [1e300, -0.0, 5e-324], "spot_size": 0.01, "normal": [0, 1, 0],
         "object_transform": [1, 0, 0, 0, 1, 0, 0, 0, 1], "world_transform": [0, 1, 0, -1, 0, 0, 0, 0, 1],
         "color": [0.1, 0.2, 0.3], "luminous": 0.5, "diffuse": 0.25, "specular": 1e-7, "mirror": 0.125,
         "transparency": 0.75, "refraction_index": 1.5, "roughness": 0.3333333333333333, "colour": 1}).encode()
    for target, files in seeds.items():
        d = os.path.join(corpus, target)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for label, data in files.items():
            with open(os.path.join(d, label), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
