"""Capsule chips: "Cap" + k (capsules.riv) and "Hud" + k (hud.riv), 80 x 40, machine "CapSM" (1.6 s loop)."""
import os
import re
import sys

from common import *
from paddle import chamfer


def read_kinds(header):
    """(key, class, rainbow family of the ARCADE chip's body) per row of the game's KINDS table, in order."""
    row = re.compile(r"""kind\('([A-Z])',\s*"[^"]*",\s*"[^"]*",\s*"(good|bad|size)",\s*[0-9.]+,\s*([0-9]+)\),?\s*(//.*)?""")
    kinds = []
    with open(header) as f:
        for n, line in enumerate(f, 1):
            if line.strip().startswith("kind("):
                m = row.fullmatch(line.strip())
                if not m:
                    sys.exit("%s:%d: cannot read this capsule kind: %s" % (header, n, line.strip()))
                kinds.append((m[1], m[2], int(m[3])))
    if not kinds:
        sys.exit("%s: no capsule kinds found" % header)
    return kinds


KINDS = read_kinds(os.path.join(ROOT, "src", "game", "capsules.h"))
LOOP = 96  # 1.6 s
BAD_RED = "#ff4d6d"


def cap_chip(k, cls, fam):
    f = RAINBOW[fam]
    bad = cls == "bad"
    rim = BAD_RED if bad else f["light"]
    letter = "#ffb3c0" if bad else "#ffffff"
    nodes = [group("chip", [
        glow("halo", 84, 44, [(0, rgba(f["seed"], 0.55)), (1, rgba(f["seed"], 0))], scaleY=0.95),
        rect(k + "_body", 60, 24, r=12, fill=linear(0, -12, 0, 12, [(0, f["light"]), (0.5, f["base"]), (1, f["dark"])])),
        group("shineG", [
            rect("pill", 60, 24, r=12, mask=True, fill="#ffffff"),
            rect("shine", 8, 34, rotation=20, x=-46, fill=rgba("#ffffff", 0.55), blend="add"),
        ], clip="pill"),
        rect("band", 26, 24, fill=rgba("#120a1e", 0.82)),
        rect("hl", 44, 4, r=2, y=-7, fill=rgba("#ffffff", 0.38)),
        text(k + "_letter", k, "display", 17, baseline="middle", y=0.5, fill=letter),
        rect("rim", 60, 24, r=12, stroke=stroke(rim, 1.6)),
    ], x=40, y=20)]
    anims = [anim("idle", LOOP, [
        track("chip", "rotation", [[0, -4, "ease"], [48, 4, "ease"], [96, -4]]),
        track("band", "scaleX", wave(LOOP, 48, 1, 0.78)),
        track("halo", "opacity", wave(LOOP, 96, 0.55, 1)),
        track("halo", "scale", wave(LOOP, 96, 0.9, 1.06)),
        track("shine", "x", [[0, -46], [50, -46, "easeIn"], [78, 46], [96, 46]]),
        track("shineG", "opacity", [[0, 0], [49, 0], [50, 1], [78, 1], [79, 0]]),  # parked: skip the clip
    ], loop=True)]
    return artboard("Cap" + k, 80, 40, nodes, anims, [loop_machine("CapSM", "idle")])


def icon(cls, col):
    if cls == "good":
        return path(None, d="M -4 0 L 4 0 M 0 -4 L 0 4", stroke=stroke(col, 1.8, cap="round"))
    if cls == "bad":
        return path(None, d="M -3.5 -3.5 L 3.5 3.5 M 3.5 -3.5 L -3.5 3.5", stroke=stroke(col, 1.8, cap="round"))
    return path(None, d="M -5 0 L 5 0 M -3 -2.5 L -5 0 L -3 2.5 M 3 -2.5 L 5 0 L 3 2.5",
                stroke=stroke(col, 1.5, cap="round"))


def hud_chip(k, cls):
    col = {"good": HP["primary"], "bad": HUD["red"], "size": HUD["orange"]}[cls]
    outline = chamfer(64, 26, 7)
    nodes = [group("chip", [
        path("halo", points=chamfer(76, 36, 10), fill=rgba(col, 0.16), blend="add"),
        path("body", points=outline, fill=linear(0, -13, 0, 13, [(0, "#13202e"), (1, "#070e16")])),
        path("rim", points=outline, stroke=stroke(rgba(col, 0.75), 1.2, join="miter")),
        path("seg", points=outline, stroke=stroke("#ffffff", 2, cap="round", join="round"), blend="add",
             trimStart=0, trimEnd=0.12),
        group("iconG", [
            rect("well", 18, 16, r=2, fill=rgba(col, 0.14), stroke=stroke(rgba(col, 0.6), 1, join="miter")),
            icon(cls, col),
        ], x=-18),
        text("h%s_code" % k, k, "hudDisplay", 11, baseline="middle", x=10, y=0.5, fill=col, spacing=0),
    ], x=40, y=20)]
    anims = [anim("idle", LOOP, [
        track("seg", "trimOffset", [[0, 0], [96, 1]]),
        track("seg", "opacity", wave(LOOP, 48, 0.5, 1)),
        track("halo", "opacity", wave(LOOP, 96, 0.35, 1)),
        track("halo", "scale", wave(LOOP, 96, 0.94, 1.04)),
    ], loop=True)]
    return artboard("Hud" + k, 80, 40, nodes, anims, [loop_machine("CapSM", "idle")])


if __name__ == "__main__":
    write("capsules.riv", {"display": {"family": "Audiowide", "weight": 400}},
          [cap_chip(k, c, f) for k, c, f in KINDS], "capsules.py")
