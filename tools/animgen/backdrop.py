"""The ARCADE backdrop: "Backdrop" (backdrop.riv), machine "BackdropSM", one 5 s loop."""
import math
import random

from common import *

LOOP = 300
HORIZON = 500
PULSE_IN, PULSE_OUT = 138, 230  # the glow's swell: a soft band from just inside the sun's rim (150)
PULSE_MID = (PULSE_IN + PULSE_OUT) / 2


def sky_above(*ridges):
    """The sky above every ridge, as a closed outline: the top edge, then the ridges' upper envelope."""
    lines = [list(zip(r[0::2], r[1::2]))[1:-1] for r in ridges]  # drop the base corners

    def height(line, x):
        for (x0, y0), (x1, y1) in zip(line, line[1:]):
            if x0 <= x <= x1:
                return y0 + (y1 - y0) * (x - x0) / (x1 - x0) if x1 > x0 else min(y0, y1)
        return 900

    xs = sorted({x for line in lines for x, _ in line})
    env = []
    for a, b in zip(xs, xs[1:]):
        da = [height(l, a) for l in lines]
        db = [height(l, b) for l in lines]
        env.append((a, min(da)))
        # where the two ridges cross between breakpoints, the envelope turns there
        if len(lines) == 2 and (da[0] - da[1]) * (db[0] - db[1]) < 0:
            t = (da[0] - da[1]) / ((da[0] - da[1]) - (db[0] - db[1]))
            env.append((a + t * (b - a), da[0] + t * (db[0] - da[0])))
    env.append((xs[-1], min(height(l, xs[-1]) for l in lines)))
    pts = [xs[0], 0, xs[-1], 0]
    for x, y in reversed(env):
        pts += [x, y]
    return pts


def backdrop():
    rnd = random.Random(7)
    nodes = [rect("sky", 1200, 502, x=600, y=251, fill=linear(0, -251, 0, 251, [
        (0, "#05021a"), (0.35, "#1c0846"), (0.7, "#5a1470"), (0.9, "#b02a78"), (1, "#ff5a7a")]))]

    bands = []
    for i, (y, col) in enumerate([(120, "#5b3cff"), (190, "#a13cff"), (260, "#ff3ca8"), (330, "#ff6a4d")]):
        bands.append(rect("band%d" % i, 1290, 34, x=600, y=y, blend="add",
                          fill=linear(0, -17, 0, 17, [(0, rgba(col, 0)), (0.5, rgba(col, 0.16)), (1, rgba(col, 0))])))
    animated = [group("bands", bands)]

    stars = []
    star_tracks = []
    for i in range(46):
        while True:  # stars sit in the open sky, off the sun
            x, y = rnd.uniform(10, 1190), rnd.uniform(8, 380)
            if (x - 600) ** 2 + (y - 404) ** 2 > 175 ** 2:
                break
        size = rnd.choice([1.6, 2, 2.4, 3])
        stars.append(ellipse("star%d" % i, size, size, x=round(x, 1), y=round(y, 1), fill="#fff4ff"))
        period = rnd.choice([60, 75, 100, 150, 300])
        star_tracks.append(track("star%d" % i, "opacity", wave(LOOP, period, 0.25, 1, phase=rnd.random(), steps=2)))
    animated.append(group("stars", stars))

    sun_y = 404
    stripes = []
    for i in range(7):
        y = 12 + i * 20
        h = 3 + i * 1.6
        stripes.append(rect("stripe%d" % i, 320, round(h, 1), y=y, fill="#5a1470"))
    nodes += [
        ellipse("sunGlow", 620, 620, x=600, y=sun_y, blend="add", fill=radial(0, 0, 310, [
            (0, rgba("#ff8a4d", 0.5)), (0.45, rgba("#ff3d8a", 0.2)), (1, rgba("#ff3d8a", 0))])),
        group("sun", [
            ellipse("sunMask", 300, 300, mask=True, fill="#ffffff"),
            ellipse("sunDisc", 300, 300, fill=linear(0, -150, 0, 150, [(0, "#fff27a"), (0.45, "#ffab3d"),
                                                                       (0.8, "#ff3d8a"), (1, "#d8207a")])),
            group("stripes", stripes),
        ], x=600, y=sun_y, clip="sunMask"),
    ]

    def ridge(name, base, lo, hi, step, seed):
        r = random.Random(seed)
        pts = [-20, base]
        x = -20
        while x < 1220:
            pts += [x, round(r.uniform(lo, hi), 1)]
            x += r.uniform(step * 0.6, step * 1.4)
        pts += [1220, r.uniform(lo, hi), 1220, base]
        return pts

    far, near = ridge("ridgeFar", 502, 392, 470, 70, 3), ridge("ridgeNear", 502, 440, 492, 46, 11)
    nodes += [
        path("ridgeFar", points=far,
             fill=linear(0, 390, 0, 502, [(0, "#3a1260"), (1, "#1a0736")]),
             stroke=stroke(rgba("#ff6ad5", 0.35), 1.2)),
        path("ridgeNear", points=near,
             fill=linear(0, 440, 0, 502, [(0, "#200838"), (1, "#0d0420")]),
             stroke=stroke(rgba("#ff4fd8", 0.7), 1.5)),
        rect("floor", 1200, 299, x=600, y=650.5, fill=linear(0, -150, 0, 150, [(0, "#1c0538"), (1, "#06010f")])),
    ]

    grid = []
    for i in range(29):
        x0, x1 = 320 + 20 * i, -1080 + 120 * i
        grid.append(path("gv%d" % i, d="M %g %g L %g %g" % (x0, HORIZON + 1, x1, 800),
                         stroke=stroke(rgba("#ff3fd0", 0.55), 1.4, cap="butt")))
    cross = []
    cross_tracks = []
    n = 9
    for i in range(n):
        cross.append(path("gh%d" % i, d="M 0 0 L 1200 0", stroke=stroke(rgba("#ff3fd0", 0.8), 1.6, cap="butt")))
        # each line travels three spacings per loop towards the viewer; depth p runs 0..1, y = horizon + 300 p^2
        ys, ops = [], []
        steps = 30
        for s in range(steps + 1):
            f = LOOP * s / steps
            p = ((i + 3 * s / steps) / n) % 1.0
            ys.append((round(f), round(HORIZON + 1 + 300 * p * p, 2), p))
        keys_y, keys_o = [], []
        for j, (f, y, p) in enumerate(ys):
            if j and ys[j - 1][2] > p:  # wrapped: jump back to the horizon
                keys_y.append([f, 802])
                keys_o.append([f, 1])
                keys_y.append([f, y])
                keys_o.append([f, round(0.15 + 0.85 * p, 3)])
                continue
            keys_y.append([f, y])
            keys_o.append([f, round(0.15 + 0.85 * p, 3)])
        cross_tracks.append(track("gh%d" % i, "y", keys_y))
        cross_tracks.append(track("gh%d" % i, "opacity", keys_o))
    nodes.append(group("gv", grid))
    animated.append(group("gh", cross))
    nodes += [
        rect("horizonGlow", 1200, 40, x=600, y=HORIZON, blend="add", fill=linear(0, -20, 0, 20, [
            (0, rgba("#ff6ad5", 0)), (0.5, rgba("#ff6ad5", 0.45)), (1, rgba("#ff6ad5", 0))])),
        rect("horizon", 1200, 2.5, x=600, y=HORIZON, fill="#ffd6f4"),
    ]

    # The wide glow is painted once with the static part (a large radial fill is the costliest thing
    # here). Its pulse is an additive swell outside the sun's disc, drawn with the animated part but
    # clipped to the sky above both ridges, so it stays behind the mountains.
    animated.insert(0, group("sunGlowPulseG", [
        path("skyMask", points=[p - (sun_y if k % 2 else 600) for k, p in enumerate(sky_above(far, near))],
             mask=True, fill="#ffffff"),
        ellipse("sunGlowPulse", 2 * PULSE_MID, 2 * PULSE_MID, blend="add", stroke=stroke(radial(0, 0, PULSE_OUT, [
            (PULSE_IN / PULSE_OUT, rgba("#ff8a4d", 0)), (156 / PULSE_OUT, rgba("#ff8a4d", 0.26)),
            (0.86, rgba("#ff5a70", 0.08)), (1, rgba("#ff3d8a", 0))]), PULSE_OUT - PULSE_IN)),
    ], x=600, y=sun_y, clip="skyMask"))

    # Everything unkeyed comes first: the runtime paints that part once and copies it each frame.
    nodes += animated
    tracks = star_tracks + cross_tracks + [
        track("sunGlowPulse", "opacity", wave(LOOP, 150, 0, 1)),
        track("sunGlowPulse", "scale", wave(LOOP, 150, 1, 1.04)),
    ]
    for i in range(4):
        d = 40 if i % 2 else -40
        tracks.append(track("band%d" % i, "x", [[0, 600, "ease"], [150, 600 + d, "ease"], [300, 600]]))
    return artboard("Backdrop", 1200, 800, nodes, [anim("idle", LOOP, tracks, loop=True)],
                    [loop_machine("BackdropSM", "idle")])


if __name__ == "__main__":
    write("backdrop.riv", {}, [backdrop()], "backdrop.py")
