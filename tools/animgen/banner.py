"""Message banners: "Banner" (banner.riv) and "BannerHUD" (hud.riv) with the machine "BannerSM"."""
from common import *

ENTER, EXIT, FLASH = 44, 20, 150  # 0.733 s, 0.333 s, 2.5 s at 60 fps


def banner_machine():
    calm, lively = ["calm", "==", True], ["calm", "==", False]
    return machine("BannerSM", inputs=[
        {"name": "flash", "type": "trigger"},
        {"name": "enter", "type": "trigger"},
        {"name": "exit", "type": "trigger"},
        # Reduced motion: the same messages fade in and out where they would scale, slide and sweep.
        {"name": "calm", "type": "bool", "value": False},
    ], layers=[layer("Main", [
        state("hidden", "hidden"),
        # "exit" takes away a message that shows; on a hidden banner (or one already leaving) it would
        # only play the exit from full view again.
        state("flash", "flash", [tr("exit", [["exit"]]), tr("hidden", exit_ms=2500)]),
        state("enter", "enter", [tr("exit", [["exit"]])]),
        state("exit", "exit", [tr("hidden", exit_ms=340)]),
        state("flashCalm", "flashCalm", [tr("exitCalm", [["exit"]]), tr("hidden", exit_ms=2500)]),
        state("enterCalm", "enterCalm", [tr("exitCalm", [["exit"]])]),
        state("exitCalm", "exitCalm", [tr("hidden", exit_ms=340)]),
    ], any_=[tr("flash", [["flash"], lively]), tr("enter", [["enter"], lively]),
             tr("flashCalm", [["flash"], calm]), tr("enterCalm", [["enter"], calm])])])


def calm_tracks(tracks, rest):
    """Only the fades of tracks; everything else holds still at its resting value."""
    return [(n, p, k if p == "opacity" else [[0, rest[(n, p)]]]) for n, p, k in tracks]


def shift(keys, d):
    return [[k[0] + d] + list(k[1:]) for k in keys]


def flash_tracks(enter_tracks, exit_tracks):
    """enter, hold, exit in 2.5 s."""
    flash = {}
    for node, prop, keys in enter_tracks:
        flash[(node, prop)] = list(keys)
    for node, prop, keys in exit_tracks:
        k = flash.setdefault((node, prop), [])
        if k:
            # hold the entered value until the exit starts
            last = k[-1]
            k[-1] = [last[0], last[1]]
        k.extend(shift(keys, FLASH - EXIT))
    return [(n, p, k) for (n, p), k in flash.items()]


def build_anims(enter_tracks, exit_tracks, hidden_tracks):
    """enter, exit and flash from the enter and exit track lists, and their calm forms."""
    rest = {(n, p): k[0][1] for n, p, k in exit_tracks}
    rest.update({(n, p): k[-1][1] for n, p, k in enter_tracks})
    lists = [("enter", ENTER, enter_tracks), ("exit", EXIT, exit_tracks),
             ("flash", FLASH, flash_tracks(enter_tracks, exit_tracks))]
    return ([anim("hidden", 1, [track(n, p, k) for n, p, k in hidden_tracks])] +
            [anim(name, frames, [track(n, p, k) for n, p, k in tracks]) for name, frames, tracks in lists] +
            [anim(name + "Calm", frames, [track(n, p, k) for n, p, k in calm_tracks(tracks, rest)])
             for name, frames, tracks in lists])


def arcade_banner():
    band = rect("band", 1200, 150, fill=linear(-600, 0, 600, 0, [
        (0, rgba("#12061f", 0)), (0.22, rgba("#12061f", 0.88)), (0.5, rgba("#1d0a33", 0.92)),
        (0.78, rgba("#12061f", 0.88)), (1, rgba("#12061f", 0))]))
    bandGlow = rect("bandGlow", 1200, 150, fill=linear(0, -75, 0, 75, [
        (0, rgba("#ff4fd8", 0.18)), (0.5, rgba("#ff4fd8", 0)), (1, rgba(P["accent"], 0.18))]), blend="add")
    line_paint = linear(-600, 0, 600, 0, [(0, rgba("#ff4fd8", 0)), (0.3, "#ff4fd8"), (0.7, P["accent"]),
                                         (1, rgba(P["accent"], 0))])
    nodes = [group("banner", [
        group("bandG", [band, bandGlow]),
        path("lineTop", d="M -600 0 L 600 0", y=-75, stroke=stroke(line_paint, 2, cap="butt"), trimEnd=0),
        path("lineBot", d="M 600 0 L -600 0", y=75, stroke=stroke(line_paint, 2, cap="butt"), trimEnd=0),
        group("head", [
            text("headlineGlow", "GET READY", "display", 60, run="headline", fill=rgba("#ff4fd8", 0.55), baseline="middle", x=3, y=3),
            text("headline", "GET READY", "display", 60, run="headline", baseline="middle",
                 fill=linear(0, -26, 0, 22, [(0, "#ffffff"), (1, P["text"])])),
        ], y=-12),
        group("subG", [text("sub", "ROUND 1", "ui", 20, run="sub", baseline="middle", fill=P["accent"], spacing=2)],
              y=44),
    ], x=600, y=400, opacity=0)]
    enter = [
        ("banner", "opacity", [[0, 0], [6, 1]]),
        ("bandG", "scaleY", [[0, 0, "easeOut"], [12, 1]]),
        ("lineTop", "trimEnd", [[0, 0], [6, 0, "ease"], [26, 1]]),
        ("lineBot", "trimEnd", [[0, 0], [6, 0, "ease"], [26, 1]]),
        ("head", "scale", [[0, 0.6], [4, 0.6, "elastic", 2, 5], [34, 1]]),
        ("head", "opacity", [[0, 0], [4, 0], [10, 1]]),
        ("subG", "y", [[0, 64], [12, 64, "easeOut"], [30, 44]]),
        ("subG", "opacity", [[0, 0], [12, 0], [26, 1]]),
    ]
    exit_ = [
        ("banner", "opacity", [[0, 1], [12, 1], [20, 0]]),
        ("bandG", "scaleY", [[0, 1], [4, 1, "easeIn"], [20, 0]]),
        ("lineTop", "trimEnd", [[0, 1]]),
        ("lineBot", "trimEnd", [[0, 1]]),
        ("head", "scale", [[0, 1, "easeOut"], [14, 1.25]]),
        ("head", "opacity", [[0, 1], [14, 0]]),
        ("subG", "y", [[0, 44]]),
        ("subG", "opacity", [[0, 1], [10, 0]]),
    ]
    hidden = [("banner", "opacity", [[0, 0]])]
    return artboard("Banner", 1200, 800, nodes, build_anims(enter, exit_, hidden), [banner_machine()])


def bracket(name, sx, sy, x, y, col):
    return path(name, d="M 0 18 L 0 0 L 18 0", x=x, y=y, scaleX=sx, scaleY=sy, stroke=stroke(col, 2, cap="square",
                                                                                             join="miter"))


def hud_banner():
    col = HP["primary"]
    nodes = [group("banner", [
        group("panel", [
            rect("glass", 720, 140, fill=linear(0, -70, 0, 70, [(0, rgba("#0c1824", 0.92)), (1, rgba("#060d15", 0.92))]),
                 stroke=stroke(rgba("#6eaae6", 0.32), 1, join="miter")),
            rect("rule", 680, 1, y=-40, fill=rgba("#6eaae6", 0.32)),
            group("sweepG", [
                rect("glassMask", 720, 140, mask=True, fill="#ffffff"),
                rect("sweep", 120, 140, fill=linear(-60, 0, 60, 0, [(0, rgba(col, 0)), (0.5, rgba(col, 0.12)),
                                                                  (1, rgba(col, 0))]), blend="add", x=-420),
            ], clip="glassMask"),
        ]),
        group("brackets", [
            bracket("b0", 1, 1, -366, -76, col), bracket("b1", -1, 1, 366, -76, col),
            bracket("b2", -1, -1, 366, 76, col), bracket("b3", 1, -1, -366, 76, col),
        ]),
        group("labelG", [text("label", "S Y S T E M   N O T I C E", "hudUi", 12, align="left", fill=col,
                              baseline="middle")], x=-340, y=-53),
        group("head", [text("headline", "GET READY", "hudDisplay", 38, run="headline", baseline="middle",
                            fill=HP["text"])], y=4),
        group("subG", [text("sub", "ROUND 1", "hudUi", 17, run="sub", baseline="middle", fill=HUD["orange"],
                            spacing=1.5)], y=44),
    ], x=600, y=400, opacity=0)]
    enter = [
        ("banner", "opacity", [[0, 0], [5, 1]]),
        ("panel", "scaleY", [[0, 0, "easeOut"], [10, 1]]),
        ("panel", "scaleX", [[0, 0.9, "easeOut"], [10, 1]]),
        ("sweep", "x", [[0, -420], [8, -420, "ease"], [40, 420]]),
        ("brackets", "scale", [[0, 1.12, "easeOut"], [14, 1]]),
        ("brackets", "opacity", [[0, 0], [8, 1]]),
        ("labelG", "opacity", [[0, 0], [10, 0], [18, 1]]),
        ("head", "scale", [[0, 0.6], [6, 0.6, "elastic", 2, 5], [34, 1]]),
        ("head", "opacity", [[0, 0], [6, 0], [12, 1]]),
        ("subG", "y", [[0, 64], [12, 64, "easeOut"], [30, 44]]),
        ("subG", "opacity", [[0, 0], [12, 0], [26, 1]]),
    ]
    exit_ = [
        ("banner", "opacity", [[0, 1], [12, 1], [20, 0]]),
        ("panel", "scaleY", [[0, 1], [4, 1, "easeIn"], [20, 0]]),
        ("panel", "scaleX", [[0, 1]]),
        ("sweep", "x", [[0, 420]]),
        ("brackets", "scale", [[0, 1, "easeIn"], [20, 0.9]]),
        ("brackets", "opacity", [[0, 1], [16, 0]]),
        ("labelG", "opacity", [[0, 1], [8, 0]]),
        ("head", "scale", [[0, 1, "easeOut"], [14, 1.25]]),
        ("head", "opacity", [[0, 1], [14, 0]]),
        ("subG", "y", [[0, 44]]),
        ("subG", "opacity", [[0, 1], [10, 0]]),
    ]
    hidden = [("banner", "opacity", [[0, 0]])]
    return artboard("BannerHUD", 1200, 800, nodes, build_anims(enter, exit_, hidden), [banner_machine()])


if __name__ == "__main__":
    write("banner.riv", {"display": {"family": "Audiowide", "weight": 400}, "ui": {"family": "InterZK", "weight": 400}},
          [arcade_banner()], "banner.py")
