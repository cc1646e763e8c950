"""Title cards: "Title" (title.riv, ARCADE) and "TitleHUD" (hud.riv), machine "TitleSM"."""
import math

from common import *

INTRO = 110  # 1.833 s


def title_machine(idle_frames):
    return machine("TitleSM", [layer("Main", [
        state("intro", "intro", [tr("idle", exit_ms=1830)]),
        state("idle", "idle"),
    ])])


WORD = "ZENTHRAK"


def arcade_title():
    xs = [600 + (i - 3.5) * 104 for i in range(8)]
    top = 222        # the letters' tops: where the ball lands
    ball_r = 13
    land = top - ball_r
    letters = []
    for i, ch in enumerate(WORD):
        letters.append(group("L%d" % i, [
            text("L%ds" % i, ch, "display", 136, x=5, y=5, fill=rgba("#ff2bd6", 0.85)),
            text("L%dt" % i, ch, "display", 136, fill=linear(0, -100, 0, 0, [(0, "#fff6c2"), (0.45, "#ffb347"),
                                                                            (1, "#ff3d8a")])),
        ], x=xs[i], y=318))
    bricks = []
    for i in range(14):
        f = RAINBOW[i % 8]
        bricks.append(group("brick%d" % i, [
            rect(None, 54, 22, r=3, fill=linear(0, -11, 0, 11, [(0, f["light"]), (1, f["dark"])]),
                 stroke=stroke(rgba("#ffffff", 0.35), 1)),
            rect(None, 44, 3, r=1.5, y=-6, fill=rgba("#ffffff", 0.35)),
        ], x=210 + 60 * i, y=470))
    ball = group("ballG", [
        ellipse("ballGlow", 60, 60, fill=radial(0, 0, 30, [(0, rgba(P["accent"], 0.6)), (1, rgba(P["accent"], 0))]),
                blend="add"),
        ellipse("ball", 2 * ball_r, 2 * ball_r, fill=radial(-4, -4, 16, [(0, "#ffffff"), (0.5, "#bff0ff"),
                                                                       (1, P["accent"])])),
    ], x=xs[0], y=land)
    lines = [
        group("line0", [text("tagline", "Break the grid. Catch the glow. Chase the high score.", "ui", 20,
                             fill=P["textMuted"])], x=600, y=520),
        group("line1", [text("press", "PRESS SPACE OR CLICK TO PLAY", "display", 30, fill=P["accent"])], x=600, y=600),
        group("line2", [text("controls", "MOUSE / \u2190 \u2192  MOVE   \u00b7   SPACE / CLICK  LAUNCH & FIRE   \u00b7   "
                             "P  PAUSE   \u00b7   M  MUTE", "ui", 15, fill=P["textMuted"])], x=600, y=680),
    ]
    nodes = [
        glow("glowL", 700, 320, [(0, rgba("#ff2bd6", 0.32)), (1, rgba("#ff2bd6", 0))], x=330, y=280),
        glow("glowR", 700, 320, [(0, rgba(P["accent"], 0.28)), (1, rgba(P["accent"], 0))], x=870, y=280),
        group("word", letters),
        rect("rule", 800, 2, x=600, y=440, fill=linear(-400, 0, 400, 0, [(0, rgba(P["accent"], 0)),
                                                                       (0.5, P["accent"]), (1, rgba(P["accent"], 0))])),
        group("bricks", bricks),
        ball,
    ] + lines

    # intro: letters pop in every 4 frames, bricks spring up left to right, the ball drops, lines slide up
    intro = []
    for i in range(8):
        s = 4 * i
        intro.append(track("L%d" % i, "scale", [[0, 0], [s, 0, "backOut"], [s + 14, 1]]))
        intro.append(track("L%d" % i, "opacity", [[0, 0], [s, 0], [s + 4, 1]]))
    for i in range(14):
        s = 30 + 3 * i
        intro.append(track("brick%d" % i, "y", [[0, 560], [s, 560, "elastic", 1.5, 6], [s + 24, 470]]))
        intro.append(track("brick%d" % i, "opacity", [[0, 0], [s, 0], [s + 6, 1]]))
    intro += [
        # the last little bounce lands as idle begins; idle's first frames squash "Z" for it
        track("ballG", "y", [[0, -60], [70, -60, "easeIn"], [92, land, "easeOut"], [101, land - 26, "easeIn"],
                             [INTRO, land]]),
        track("L0", "scaleY", [[0, 0], [0, 0, "backOut"], [14, 1], [92, 1, "easeOut"], [95, 0.86, "ease"], [104, 1]]),
        track("rule", "scaleX", [[0, 0], [40, 0, "easeOut"], [70, 1]]),
    ]
    for i in range(3):
        s = 62 + 8 * i
        intro.append(track("line%d" % i, "y", [[0, 550 + 80 * i], [s, 550 + 80 * i, "easeOut"], [s + 26, 520 + 80 * i]]))
        intro.append(track("line%d" % i, "opacity", [[0, 0], [s, 0], [s + 20, 1]]))
    # L0's scale track pops it in: drop its separate scaleX/Y split by keying scaleX alongside
    intro = [t for t in intro if not (t["node"] == "L0" and t["prop"] == "scale")]
    intro.append(track("L0", "scaleX", [[0, 0], [0, 0, "backOut"], [14, 1], [92, 1, "easeOut"], [95, 1.06, "ease"],
                                        [104, 1]]))

    # idle: the ball hops letter to letter and back, one hop every 0.4 s (24 frames), 14 hops in 5.6 s
    seq = list(range(8)) + list(range(6, 0, -1))
    bx, by = [], []
    squash = {i: [] for i in range(8)}
    for h in range(14):
        a, b = seq[h], seq[(h + 1) % 14]
        f0 = 24 * h
        bx.append([f0, xs[a]])
        by.append([f0, land, "easeOut"])
        by.append([f0 + 12, land - 70, "easeIn"])
        squash[b].append(f0 + 24)
    bx.append([336, xs[0]])
    by.append([336, land])
    idle = [track("ballG", "x", bx), track("ballG", "y", by)]
    for i in range(8):
        sx, sy = [[0, 1]], [[0, 1]]
        for f in squash[i]:
            f = f % 336
            if f == 0:
                # The landing that closes the loop (and the intro's last bounce): the squash runs at the
                # start of the loop, right after it.
                sy[0] = [0, 1, "easeOut"]
                sx[0] = [0, 1, "easeOut"]
                sy += [[3, 0.86, "ease"], [10, 1]]
                sx += [[3, 1.06, "ease"], [10, 1]]
                continue
            pre = f - 1
            sy += [[pre, 1, "easeOut"], [f, 1, "easeOut"], [min(336, f + 3), 0.86, "ease"], [min(336, f + 10), 1]]
            sx += [[pre, 1, "easeOut"], [f, 1, "easeOut"], [min(336, f + 3), 1.06, "ease"], [min(336, f + 10), 1]]
        sx.sort(key=lambda k: k[0])
        sy.sort(key=lambda k: k[0])
        idle.append(track("L%d" % i, "scaleY", sy))
        idle.append(track("L%d" % i, "scaleX", sx))
    idle += [
        track("line1", "opacity", wave(336, 84, 1, 0.45)),
        track("glowL", "opacity", wave(336, 168, 0.7, 1)),
        track("glowR", "opacity", wave(336, 168, 1, 0.7)),
        track("ballGlow", "scale", wave(336, 24, 0.9, 1.15)),
    ]
    return artboard("Title", 1200, 800, nodes, [anim("intro", INTRO, intro), anim("idle", 336, idle, loop=True)],
                    [title_machine(336)])


def hud_title():
    col = HP["primary"]
    xs = [600 + (i - 3.5) * 74 for i in range(8)]
    orbit_pts = []
    for i in range(25):
        a = 2 * math.pi * i / 24
        x, y = 48 * math.cos(a), 15 * math.sin(a)
        r = math.radians(-15)
        orbit_pts.append((x * math.cos(r) - y * math.sin(r), x * math.sin(r) + y * math.cos(r)))
    mark = group("mark", [
        glow("markGlow", 140, 90, [(0, rgba(col, 0.22)), (1, rgba(col, 0))]),
        ellipse("markOrbit", 96, 30, rotation=-15, stroke=stroke(rgba("#6eaae6", 0.5), 1.2)),
        path("chevron", d="M -26 12 L 0 -14 L 26 12", stroke=stroke(col, 3.2, cap="square", join="miter")),
        path("chevron2", d="M -16 18 L 0 2 L 16 18", stroke=stroke(rgba(col, 0.55), 2, cap="square", join="miter")),
        ellipse("orb", 7, 7, x=orbit_pts[0][0], y=orbit_pts[0][1], fill=HUD["orange"]),
    ], x=600, y=150)
    letters = [group("w%d" % i, [text(None, ch, "hudDisplay", 62, fill=HP["text"])], x=xs[i], y=262)
               for i, ch in enumerate(WORD)]

    def brackets(w, h, name):
        x, y = w / 2, h / 2
        d = ("M %g %g L %g %g L %g %g M %g %g L %g %g L %g %g M %g %g L %g %g L %g %g M %g %g L %g %g L %g %g" % (
            -x, -y + 12, -x, -y, -x + 12, -y, x - 12, -y, x, -y, x, -y + 12,
            x, y - 12, x, y, x - 12, y, -x + 12, y, -x, y, -x, y - 12))
        return path(name, d=d, stroke=stroke(col, 2, cap="square", join="miter"))

    panel = group("cta", [
        rect("ctaBox", 560, 58, fill=rgba(col, 0.07), stroke=stroke(rgba("#6eaae6", 0.32), 1, join="miter")),
        group("ctaSweepG", [
            rect("ctaMask", 560, 58, mask=True, fill="#ffffff"),
            rect("ctaSweep", 90, 58, x=-330, fill=linear(-45, 0, 45, 0, [(0, rgba(col, 0)), (0.5, rgba(col, 0.3)),
                                                                       (1, rgba(col, 0))]), blend="add"),
        ], clip="ctaMask"),
        brackets(574, 72, "ctaBrackets"),
        text("ctaText", "P R E S S     S P A C E     O R     C L I C K     T O     L A U N C H", "hudUi", 16,
             baseline="middle", fill=HP["text"]),
    ], x=600, y=520)
    stats = []
    for i, (big, small) in enumerate([("08", "S E C T O R S"), ("09", "C A P S U L E     C L A S S E S"),
                                      ("01", "B A L L")]):
        stats.append(group("stat%d" % i, [
            text(None, big, "hudDisplay", 30, fill=HP["text"]),
            text(None, small, "hudUi", 12, y=24, fill=HP["textMuted"]),
            rect(None, 30, 2, y=-36, fill=HUD["orange"]),
        ], x=400 + 200 * i, y=640))
    nodes = [
        mark,
        group("word", letters),
        group("sub1", [text(None, "B R I C K           A R C H I V E", "hudUi", 17, fill=col)], x=600, y=318),
        group("sub2", [text(None, "E V E R Y     B R I C K .       O N E     B A L L .       A     B R I G H T E R"
                                  "     T O M O R R O W .", "hudUi", 12, fill=HP["textMuted"])], x=600, y=352),
        rect("rule", 420, 1, x=600, y=285, fill=linear(-210, 0, 210, 0, [(0, rgba(col, 0)), (0.5, rgba(col, 0.6)),
                                                                       (1, rgba(col, 0))])),
        panel,
        group("stats", stats),
        group("controls", [text(None, "MOUSE / ARROWS  MOVE    \u00b7    SPACE / CLICK  LAUNCH & FIRE    \u00b7    "
                                      "P  PAUSE    \u00b7    M  MUSIC    \u00b7    V  VIEW", "hudUi", 13,
                                fill=HP["textMuted"])], x=600, y=724),
    ]
    intro = [
        track("mark", "opacity", [[0, 0], [18, 1]]),
        track("mark", "scale", [[0, 0.6, "backOut"], [22, 1]]),
        track("rule", "scaleX", [[0, 0], [30, 0, "easeOut"], [60, 1]]),
        track("sub1", "opacity", [[0, 0], [40, 0], [56, 1]]),
        track("sub2", "opacity", [[0, 0], [48, 0], [64, 1]]),
        track("cta", "scaleX", [[0, 0], [52, 0, "easeOut"], [72, 1]]),
        track("cta", "opacity", [[0, 0], [52, 0], [60, 1]]),
        track("stats", "y", [[0, 30], [64, 30, "easeOut"], [90, 0]]),
        track("stats", "opacity", [[0, 0], [64, 0], [84, 1]]),
        track("controls", "opacity", [[0, 0], [84, 0], [108, 1]]),
    ]
    for i in range(8):
        s = 10 + 4 * i
        intro.append(track("w%d" % i, "opacity", [[0, 0], [s, 0], [s + 8, 1]]))
        intro.append(track("w%d" % i, "y", [[0, 280], [s, 280, "easeOut"], [s + 14, 262]]))
    idle = [
        track("orb", "x", [[round(240 * i / 24), round(p[0], 2)] for i, p in enumerate(orbit_pts)]),
        track("orb", "y", [[round(240 * i / 24), round(p[1], 2)] for i, p in enumerate(orbit_pts)]),
        track("cta", "opacity", wave(240, 80, 1, 0.6)),
        track("ctaSweep", "x", [[0, -330], [20, -330, "ease"], [110, 330], [240, 330]]),
        track("markGlow", "opacity", wave(240, 120, 0.6, 1)),
    ]
    return artboard("TitleHUD", 1200, 800, nodes, [anim("intro", INTRO, intro), anim("idle", 240, idle, loop=True)],
                    [title_machine(240)])


if __name__ == "__main__":
    write("title.riv", {"display": {"family": "Audiowide", "weight": 400}, "ui": {"family": "InterZK", "weight": 400}},
          [arcade_title()], "title.py")
