"""Helpers for writing animation files: nodes, paints, tracks, machines and a compact JSON writer."""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "public", "rive")  # where write() puts the files; make.py may point it elsewhere

with open(os.path.join(ROOT, "public", "rive", "tokens.json")) as f:
    TOKENS = json.load(f)

P = TOKENS["palette"]
HP = TOKENS["hud"]["palette"]
HUD = TOKENS["hud"]
WARM = TOKENS["warm"]
GRAD = TOKENS["gradients"]
RAINBOW = TOKENS["rainbow"]


def rgba(hexc, a):
    """'#rrggbb' with alpha 0..1 as '#rrggbbaa'."""
    return "%s%02x" % (hexc[:7], max(0, min(255, round(a * 255))))


def _node(kind, name, kw):
    n = {"type": kind}
    if name:
        n["name"] = name
    for k, v in kw.items():
        if v is not None:
            n[k] = v
    return n


def group(name, children, **kw):
    n = _node("group", name, kw)
    n["children"] = children
    return n


def rect(name, w, h, **kw):
    kw["w"], kw["h"] = w, h
    return _node("rect", name, kw)


def ellipse(name, w, h, **kw):
    kw["w"], kw["h"] = w, h
    return _node("ellipse", name, kw)


def glow(name, w, h, stops, blend="add", **kw):
    """A soft elliptical glow: a circle's radial gradient squashed to w × h, so it fades out all round.
    The name, placement and tracks go on the group; the squash stays inside it."""
    return group(name, [ellipse(None, w, w, scaleY=round(h / w, 5), fill=radial(0, 0, w / 2, stops), blend=blend)],
                 **kw)


def path(name, d=None, points=None, **kw):
    if d is not None:
        kw["d"] = d
    if points is not None:
        kw["points"] = [round(p, 2) for p in points]
    return _node("path", name, kw)


def text(name, txt, font, size, **kw):
    kw["text"], kw["font"], kw["size"] = txt, font, size
    return _node("text", name, kw)


def linear(x0, y0, x1, y1, stops):
    return {"linear": [x0, y0, x1, y1], "stops": [[o, c] for o, c in stops]}


def radial(cx, cy, r, stops):
    return {"radial": [cx, cy, r], "stops": [[o, c] for o, c in stops]}


def stroke(paint, width, cap="round", join="round"):
    return {"paint": paint, "width": width, "cap": cap, "join": join}


def track(node, prop, keys):
    return {"node": node, "prop": prop, "keys": [list(k) for k in keys]}


def anim(name, frames, tracks, loop=False):
    a = {"name": name, "frames": frames}
    if loop:
        a["loop"] = True
    a["tracks"] = tracks
    return a


def state(name, animation=None, transitions=None, blend=None):
    s = {"name": name}
    if animation:
        s["animation"] = animation
    if blend:
        s["blend"] = blend
    if transitions:
        s["transitions"] = transitions
    return s


def tr(to, when=None, exit_ms=None):
    t = {"to": to}
    if when:
        t["when"] = when
    if exit_ms is not None:
        t["exitTime"] = exit_ms
    return t


def layer(name, states, any_=None):
    l = {"name": name, "states": states}
    if any_:
        l["any"] = any_
    return l


def machine(name, layers, inputs=None):
    m = {"name": name}
    if inputs:
        m["inputs"] = inputs
    m["layers"] = layers
    return m


def artboard(name, w, h, nodes, animations, machines):
    return {"name": name, "width": w, "height": h, "nodes": nodes, "animations": animations, "machines": machines}


def loop_machine(name, anim_name):
    return machine(name, [layer("Main", [state("idle", anim_name)])])


def wave(frames, period, lo, hi, phase=0.0, steps=4, ease="ease"):
    """Keys of a smooth oscillation between lo and hi with the given period (frames), phase 0..1, over
    an animation of `frames`; the last key equals the first when period divides frames."""
    keys = []
    n = int(round(frames / period * steps))
    for i in range(n + 1):
        f = frames * i / n
        u = (f / period + phase) % 1.0
        v = lo + (hi - lo) * (0.5 - 0.5 * math.cos(2 * math.pi * u))
        keys.append([round(f), round(v, 4), ease] if i < n else [round(f), round(v, 4)])
    # drop duplicate frames that rounding made
    out = []
    for k in keys:
        if out and out[-1][0] == k[0]:
            continue
        out.append(k)
    return out


def _fmt(v, indent, level):
    """JSON with one node, track or short object per line; long lists of numbers stay on one line."""
    pad = " " * (indent * level)
    inner = " " * (indent * (level + 1))
    flat = json.dumps(v, separators=(",", ":") if isinstance(v, list) else (", ", ": "))
    if not isinstance(v, (dict, list)) or len(flat) + len(pad) <= 118:
        return flat
    if isinstance(v, list) and all(not isinstance(x, dict) for x in v) and \
            all(not isinstance(x, list) or all(not isinstance(y, (dict, list)) for y in x) for x in v):
        return flat
    if isinstance(v, dict):
        items = [inner + json.dumps(k) + ": " + _fmt(x, indent, level + 1) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    items = [inner + _fmt(x, indent, level + 1) for x in v]
    return "[\n" + ",\n".join(items) + "\n" + pad + "]"


def write(name, fonts, artboards, source):
    doc = {"format": "zenthrak-anim", "version": 1, "source": "tools/animgen/" + source,
           "fonts": fonts, "artboards": artboards}
    out = os.path.join(OUT, name)
    with open(out, "w") as f:
        f.write(_fmt(doc, 1, 0) + "\n")
    print(out)
