#!/usr/bin/env python3
"""Summarises bench/frame_timing.sh's log: per scene and build the median over the rounds of each
figure, and with two builds the median of the per-round ratios A/B (the rounds alternate A B A B,
so a ratio compares two runs that met the same moment of the machine).

Usage: summary.py LOG NAME_A [NAME_B]"""
import statistics
import sys
from collections import defaultdict

SCENES = ["standing", "turning", "flying", "mobs", "particles"]
SHOWN = ["median", "p99", "cpu", "main", "main_p99", "draw_p99", "swap_p99", "faults", "fault_bursts", "allocs",
         "alloc_frames", "slow"]
MEMORY = ["game_heap", "gpu_buffers", "malloc_in_use", "malloc_held", "rss", "anon", "file"]
# The game's own memory is printed to the kB: a few tens of kB are what one change adds or saves.
GAME_MEMORY = {"game_heap", "gpu_buffers"}


def fields(parts):
    out = {}
    for p in parts:
        if "=" in p:
            k, v = p.split("=", 1)
            out[k] = float(v)
    return out


def main():
    log, name_a = sys.argv[1], sys.argv[2]
    name_b = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    scene = defaultdict(lambda: defaultdict(dict))  # build -> scene -> round -> fields
    memory = defaultdict(dict)  # build -> round -> fields
    for line in open(log):
        parts = line.rstrip("\n").split("\t")
        if len(parts) < 3:
            continue
        build, rnd, kind = parts[0], int(parts[1]), parts[2]
        if kind == "scene":
            scene[build][parts[3]][rnd] = fields(parts[4:])
        elif kind == "memory":
            memory[build][rnd] = fields(parts[3:])
    builds = ["A"] + (["B"] if name_b else [])
    names = {"A": name_a, "B": name_b}
    print("medians over the rounds" + (f"; A = {name_a}, B = {name_b}" if name_b else f" of {name_a}"))
    print(f"{'scene':10} {'build':5} " + " ".join(f"{k:>12}" for k in SHOWN))
    for s in SCENES:
        for b in builds:
            runs = scene[b][s]
            if not runs:
                continue
            row = [statistics.median(r[k] for r in runs.values()) for k in SHOWN]
            print(f"{s:10} {b:5} " + " ".join(f"{v:12.2f}" for v in row))
        if name_b:
            pairs = sorted(set(scene["A"][s]) & set(scene["B"][s]))
            if pairs:
                ratios = {k: [scene["A"][s][r][k] / scene["B"][s][r][k] for r in pairs if scene["B"][s][r][k] > 0]
                          for k in ("cpu", "main", "median", "p99")}
                text = "  ".join(f"{k} {statistics.median(v):.3f}" for k, v in ratios.items() if v)
                print(f"{s:10} A/B   median of {len(pairs)} paired ratios: {text}")
    slow = [k for k in next(iter(next(iter(scene["A"].values())).values())) if k.startswith("slow:")]
    print("frames over 16.7 ms by likeliest source: count over the rounds (slowest such frame, ms)")
    for s in SCENES:
        for b in builds:
            runs = scene[b][s]
            if runs:
                print(f"{s:10} {b:5} " + "  ".join(
                    f"{k[5:]} {int(sum(r[k] for r in runs.values()))}"
                    f" ({max(r.get('worst:' + k[5:], 0) for r in runs.values()):.0f})" for k in slow))
    print("memory after 'standing', MB (medians over the rounds)")
    for b in builds:
        if memory[b]:
            print(f"{names[b]:>24}: " + "  ".join(
                f"{k} {statistics.median(r[k] for r in memory[b].values()):.{3 if k in GAME_MEMORY else 1}f}"
                for k in MEMORY))
    if name_b and memory["A"] and memory["B"]:
        print(f"{'A/B':>24}: " + "  ".join(
            f"{k} {statistics.median(memory['A'][r][k] / memory['B'][r][k] for r in memory['A'] if r in memory['B'] and memory['B'][r][k] > 0):.3f}"
            for k in MEMORY))


if __name__ == "__main__":
    main()
