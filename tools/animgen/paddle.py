"""The bat: "Paddle" (paddle.riv) and "PaddleHUD" (hud.riv), one structure and one machine, two looks."""
from common import *


def chamfer(w, h, c):
    x, y = w / 2, h / 2
    return [-x + c, -y, x - c, -y, x, -y + c, x, y - c, x - c, y, -x + c, y, -x, y - c, -x, -y + c]


def hit_tracks(flash):
    """A bounce: the bat squashes and springs back under a flash that peaks at `flash`."""
    return [
        track("paddle", "scaleY", [[0, 1, "easeOut"], [3, 0.7, "ease"], [9, 1.1, "ease"], [15, 0.98, "ease"],
                                   [24, 1]]),
        track("paddle", "scaleX", [[0, 1, "easeOut"], [3, 1.06, "ease"], [9, 0.98, "ease"], [15, 1.01, "ease"],
                                   [24, 1]]),
        track("flash", "opacity", [[0, 0], [2, flash, "easeOut"], [20, 0]]),
    ]


def paddle_artboard(name, hud):
    if hud:
        bar_fill = linear(0, -8, 0, 8, [(0, HUD["gradients"]["primary"][0]), (1, HUD["gradients"]["primary"][1])])
        line_col, glow_col, field_col, gun_col = "#c8e6ff", HP["primary"], HUD["palette"]["accent"], HUD["orange"]
        cap_fill = linear(0, -12, 0, 12, [(0, "#1d3550"), (1, "#0b1826")])
        cap_rim = HP["primary"]
        cap_w = 26
    else:
        bar_fill = linear(0, -8, 0, 8, [(0, GRAD["primary"][0]), (0.55, P["primaryStrong"]), (1, GRAD["primary"][1])])
        line_col, glow_col, field_col, gun_col = "#f0e6ff", "#ff4fd8", P["accent"], WARM["accent"][0]
        cap_fill = linear(0, -12, 0, 12, [(0, GRAD["accent"][0]), (1, GRAD["accent"][1])])
        cap_rim = "#d9f3ff"
        cap_w = 24

    def cap(side):
        s = -1 if side == "L" else 1
        gun = group("gun" + side, [
            rect(None, 6, 14, r=2, y=-7, fill=linear(0, -14, 0, 0, [(0, "#ffffff"), (1, gun_col)])),
            ellipse(None, 10, 10, y=-14, fill=radial(0, 0, 5, [(0, rgba(gun_col, 0.9)), (1, rgba(gun_col, 0))]),
                    blend="add"),
        ], x=s * 2, y=4, opacity=0)
        if hud:
            body = [path(None, points=chamfer(cap_w, 22, 6), fill=cap_fill, stroke=stroke(cap_rim, 1.5)),
                    rect(None, 2, 10, fill=rgba(HUD["orange"], 0.9), x=s * 6)]
        else:
            body = [rect(None, cap_w, 22, r=7, fill=cap_fill, stroke=stroke(cap_rim, 1.2)),
                    rect(None, 14, 3, r=1.5, y=-6, fill=rgba("#ffffff", 0.55))]
        return group("cap" + side, [gun] + body, x=s * 74)

    field = group("field", [
        path(None, d="M -150 0 C -150 -30 -90 -44 0 -44 C 90 -44 150 -30 150 0 Z",
             fill=linear(0, -44, 0, 0, [(0, rgba(field_col, 0)), (1, rgba(field_col, 0.4))])),
        group("fieldLines", [
            path(None, d="M -140 -8 Q 0 -26 140 -8", stroke=stroke(rgba(field_col, 0.8), 1.5)),
            path(None, d="M -120 -18 Q 0 -38 120 -18", stroke=stroke(rgba(field_col, 0.5), 1.2)),
            path(None, d="M -100 -28 Q 0 -48 100 -28", stroke=stroke(rgba(field_col, 0.3), 1)),
        ]),
    ], y=-10, scaleX=0.5, scaleY=0.1, opacity=0)

    bar = group("bar", [
        rect(None, 100, 16, fill=bar_fill),
        rect("energy", 100, 2, y=-1, fill=rgba(line_col, 0.7)),
        ellipse("pulse", 14, 4, y=-1, fill=radial(0, 0, 7, [(0, rgba("#ffffff", 0.95)), (1, rgba(line_col, 0))]),
                blend="add"),
    ], scaleX=1.04)

    paddle = group("paddle", [
        glow("glow", 260, 36, [(0, rgba(glow_col, 0.45)), (0.6, rgba(glow_col, 0.12)), (1, rgba(glow_col, 0))],
             scaleX=0.6),
        field,
        bar,
        cap("L"),
        cap("R"),
        rect("flash", 300, 20, r=10, fill=linear(-150, 0, 150, 0, [(0, rgba("#ffffff", 0.2)), (0.5, "#ffffff"),
                                                                   (1, rgba("#ffffff", 0.2))]),
             blend="add", opacity=0, scaleX=0.5),
    ], x=160, y=52)

    def size_pose(f):
        return [
            track("bar", "scaleX", [[0, round(0.6 + 2.2 * f, 4)]]),
            track("capL", "x", [[0, -(30 + 110 * f)]]),
            track("capR", "x", [[0, 30 + 110 * f]]),
            track("glow", "scaleX", [[0, round(0.4 + (1.1333 - 0.4) * f, 4)]]),
            track("field", "scaleX", [[0, round(0.2667 + (1 - 0.2667) * f, 4)]]),
            track("flash", "scaleX", [[0, round(0.3 + (1.0333 - 0.3) * f, 4)]]),
        ]

    anims = [
        anim("sizeMin", 1, size_pose(0)),
        anim("sizeMax", 1, size_pose(1)),
        anim("idle", 150, [
            track("pulse", "x", [[0, -50, "ease"], [75, 50, "ease"], [150, -50]]),
            track("pulse", "opacity", wave(150, 75, 0.4, 1)),
            track("glow", "opacity", wave(150, 150, 0.55, 1)),
            track("energy", "opacity", wave(150, 50, 0.6, 1)),
        ], loop=True),
        anim("hit", 24, hit_tracks(0.9)),
        # Reduced flashing: the same squash under a third of the flash.
        anim("hitGentle", 24, hit_tracks(0.3)),
        anim("gunsHidden", 1, [track("gunL", "opacity", [[0, 0]]), track("gunR", "opacity", [[0, 0]]),
                               track("gunL", "y", [[0, 4]]), track("gunR", "y", [[0, 4]])]),
        anim("gunsOn", 16, [
            track(g, p, k) for g in ("gunL", "gunR") for p, k in
            (("opacity", [[0, 0], [8, 1]]), ("y", [[0, 4, "easeOut"], [10, -12, "ease"], [16, -8]]))]),
        anim("gunsOff", 10, [
            track(g, p, k) for g in ("gunL", "gunR") for p, k in
            (("opacity", [[0, 1], [10, 0]]), ("y", [[0, -8, "easeIn"], [10, 4]]))]),
        anim("fieldHidden", 1, [track("field", "opacity", [[0, 0]]), track("field", "scaleY", [[0, 0.1]])]),
        anim("fieldUp", 24, [track("field", "opacity", [[0, 0], [8, 1]]),
                             track("field", "scaleY", [[0, 0.1, "elastic", 1.5, 4], [24, 1]])]),
        anim("fieldOn", 72, [track("field", "opacity", [[0, 1]]), track("field", "scaleY", [[0, 1]]),
                             track("fieldLines", "y", [[0, 0], [72, -10]]),
                             track("fieldLines", "opacity", wave(72, 36, 0.55, 1))], loop=True),
        anim("fieldDown", 12, [track("field", "opacity", [[0, 1], [12, 0]]),
                               track("field", "scaleY", [[0, 1, "easeIn"], [12, 0.1]])]),
    ]

    sm = machine("PaddleSM", inputs=[
        {"name": "size", "type": "number", "value": 20},
        {"name": "hit", "type": "trigger"},
        {"name": "laser", "type": "bool", "value": False},
        {"name": "magnet", "type": "bool", "value": False},
        {"name": "gentle", "type": "bool", "value": False},
    ], layers=[
        layer("Size", [state("size", blend={"input": "size", "from": ["sizeMin", 0], "to": ["sizeMax", 100]})]),
        layer("FX", [state("idle", "idle"), state("hit", "hit", [tr("idle", exit_ms=400)]),
                     state("hitGentle", "hitGentle", [tr("idle", exit_ms=400)])],
              any_=[tr("hit", [["hit"], ["gentle", "==", False]]), tr("hitGentle", [["hit"], ["gentle", "==", True]])]),
        layer("Laser", [
            state("gunsHidden", "gunsHidden", [tr("gunsOn", [["laser", "==", True]])]),
            state("gunsOn", "gunsOn", [tr("gunsOff", [["laser", "==", False]])]),
            state("gunsOff", "gunsOff", [tr("gunsOn", [["laser", "==", True]]), tr("gunsHidden", exit_ms=170)]),
        ]),
        layer("Magnet", [
            state("fieldHidden", "fieldHidden", [tr("fieldUp", [["magnet", "==", True]])]),
            state("fieldUp", "fieldUp", [tr("fieldOn", exit_ms=400), tr("fieldDown", [["magnet", "==", False]])]),
            state("fieldOn", "fieldOn", [tr("fieldDown", [["magnet", "==", False]])]),
            state("fieldDown", "fieldDown", [tr("fieldHidden", exit_ms=200), tr("fieldUp", [["magnet", "==", True]])]),
        ]),
    ])
    return artboard(name, 320, 96, [paddle], anims, [sm])


if __name__ == "__main__":
    write("paddle.riv", {}, [paddle_artboard("Paddle", False)], "paddle.py")
