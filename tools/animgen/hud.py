"""hud.riv: the orbit overlays, the HUD title card, banner, paddle and capsule chips."""
import random

from banner import hud_banner
from capsules import KINDS, hud_chip
from common import *
from paddle import paddle_artboard
from title import hud_title

LOOP = 720  # 12 s


def orbit_back():
    rnd = random.Random(21)
    nodes = [rect("space", 1200, 800, x=600, y=400, fill=linear(0, -400, 0, 400, [(0, HP["bgDeep"]), (1, HP["bg"])]))]
    stars, tracks = [], []
    for i in range(90):
        s = rnd.choice([1.2, 1.5, 1.8, 2.2])
        col = rnd.choice(["#ffffff", "#cfe6ff", "#9ccaff", "#ffe9c9"])
        stars.append(ellipse("hs%d" % i, s, s, x=round(rnd.uniform(4, 1196), 1), y=round(rnd.uniform(4, 796), 1),
                             fill=col))
        tracks.append(track("hs%d" % i, "opacity",
                            wave(LOOP, rnd.choice([120, 180, 240, 360, 720]), 0.2, 0.95, phase=rnd.random(), steps=2)))
    nodes.append(group("stars", stars))
    return artboard("OrbitBack", 1200, 800, nodes, [anim("idle", LOOP, tracks, loop=True)],
                    [loop_machine("OrbitSM", "idle")])


SITE = (586.35, 195.19)
ENDS = [(720, 30), (800, 44), (880, 70), (960, 110), (640, 20), (1040, 150)]


def orbit_front():
    col, orange = HP["primary"], HUD["orange"]
    sx, sy = SITE
    nodes = []
    tracks = []
    # What never moves comes first, so the runtime paints it once into its cache: the two orbit
    # ellipses and the faint trajectories (their bright copies and the arcs are drawn over them).
    rings = [("ring1", 760, 1060, 2700, 840, -8, [[0, 0], [LOOP, 1]]),
             ("ring2", 760, 1120, 2300, 620, -15, [[0, 1], [LOOP, 0]])]
    for name, cx, cy, w, h, rot, _ in rings:
        nodes.append(group(name + "Base", [ellipse(name, w, h, stroke=stroke(rgba("#6eaae6", 0.22), 1.2))],
                           x=cx, y=cy, rotation=rot))
    faint = []
    for i, (ex, ey) in enumerate(ENDS):
        cx, cy = (sx + ex) / 2 - 40, min(sy, ey) - 60
        d = "M %g %g Q %g %g %g %g" % (sx, sy, round(cx, 1), round(cy, 1), ex, ey)
        faint.append(path("lpFaint%d" % i, d=d, stroke=stroke(rgba(col, 0.16), 1, cap="round")))
    nodes.append(group("faint", faint))
    # arcs travelling one way on ring1 and the other way on ring2
    for name, cx, cy, w, h, rot, offs in rings:
        nodes.append(group(name + "G", [
            ellipse(name + "Arc", w, h, stroke=stroke(col, 2.2, cap="round"), trimStart=0, trimEnd=0.035),
            ellipse(name + "Arc2", w, h, stroke=stroke(rgba(col, 0.6), 1.6, cap="round"), trimStart=0.5,
                    trimEnd=0.52),
        ], x=cx, y=cy, rotation=rot))
        tracks.append(track(name + "Arc", "trimOffset", offs))
        tracks.append(track(name + "Arc2", "trimOffset", offs))
    # trajectories from the launch site, drawn out one after another and erased from their start, twice a loop
    lines, ends = [], []
    for i, (ex, ey) in enumerate(ENDS):
        cx, cy = (sx + ex) / 2 - 40, min(sy, ey) - 60
        d = "M %g %g Q %g %g %g %g" % (sx, sy, round(cx, 1), round(cy, 1), ex, ey)
        lines.append(path("lp%d" % i, d=d, stroke=stroke(col, 1.6, cap="round"), trimEnd=0))
        ends.append(group("lpEnd%d" % i, [
            path(None, points=[0, -5, 5, 0, 0, 5, -5, 0], stroke=stroke(rgba(col, 0.9), 1.2, join="miter")),
            ellipse(None, 2.5, 2.5, fill=col),
        ], x=ex, y=ey, opacity=0.45))
        te, ts, eo = [[0, 0]], [[0, 0]], [[0, 0.45]]
        for half in (0, 360):
            s = half + 30 * i
            te += [[s, 0, "ease"], [s + 50, 1]]
            eo += [[s + 44, 0.45], [s + 50, 1], [s + 110, 1], [s + 130, 0.45]]
            ts += [[s + 80, 0, "ease"], [s + 130, 1, "hold"], [half + 359, 1], [half + 360, 0]] if half == 0 else \
                [[s + 80, 0, "ease"], [s + 130, 1]]
            if half == 0:
                te += [[half + 359, 1, "hold"], [half + 360, 0]]
        tracks += [track("lp%d" % i, "trimEnd", te), track("lp%d" % i, "trimStart", ts),
                   track("lpEnd%d" % i, "opacity", eo)]
    nodes += [group("lines", lines), group("ends", ends)]
    nodes += [
        ellipse("sitePing", 20, 20, x=sx, y=sy, stroke=stroke(orange, 1.5)),
        ellipse("siteHalo", 16, 16, x=sx, y=sy, fill=radial(0, 0, 8, [(0, rgba(orange, 0.6)), (1, rgba(orange, 0))]),
                blend="add"),
        ellipse("siteDot", 6, 6, x=sx, y=sy, fill=orange),
        group("scanG", [
            rect("scanTrail", 1200, 40, y=-20, fill=linear(0, -20, 0, 20, [(0, rgba(col, 0)), (1, rgba(col, 0.06))])),
            rect("scan", 1200, 1.5, fill=rgba(col, 0.22)),
        ], x=600, y=-10),
    ]
    ping_s, ping_o = [], []
    for c in range(8):
        f = 90 * c
        ping_s += [[f, 0.4, "easeOut"], [f + 89, 2.6]]
        ping_o += [[f, 1], [f + 89, 0]]
    ping_s.append([720, 0.4])
    ping_o.append([720, 1])
    tracks += [track("sitePing", "scale", ping_s), track("sitePing", "opacity", ping_o),
               track("scanG", "y", [[0, -10], [LOOP, 810]]),
               track("siteHalo", "opacity", wave(LOOP, 90, 0.5, 1))]
    return artboard("OrbitFront", 1200, 800, nodes, [anim("idle", LOOP, tracks, loop=True)],
                    [loop_machine("OrbitSM", "idle")])


if __name__ == "__main__":
    boards = [orbit_back(), orbit_front(), hud_title(), hud_banner()]
    boards += [hud_chip(k, c) for k, c, _ in KINDS]
    boards.append(paddle_artboard("PaddleHUD", True))
    write("hud.riv", {"hudDisplay": {"family": "Michroma", "weight": 400},
                      "hudUi": {"family": "Rajdhani", "weight": 600}}, boards, "hud.py")
