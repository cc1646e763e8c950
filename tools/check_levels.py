#!/usr/bin/env python3
"""Dev check: a second, independent round generator compared line by line with `zenthrak-headless levels`.

Usage: tools/check_levels.py PATH/TO/zenthrak-headless [FROM TO]   (default 0 5000)
Exit status 0 when every line matches, 1 on the first difference (printed), 2 on bad usage.
Python floats are IEEE doubles and math.sin is the C library's, so the match must be exact.
"""
import json
import math
import subprocess
import sys

M32 = 0xFFFFFFFF

HAND = [
    ("RAINBOW ROAD", "............ 111111111111 222222222222 333333333333 444444444444 555555555555 "
                     "666666666666 777777777777"),
    ("THE PYRAMID", ".....88..... ....7777.... ...666666... ..55555555.. .4444?44444. 333333333333 "
                    "2222x22x2222 ssss....ssss"),
    ("SPACE INVADERS", "..5......5.. ...5....5... ..55555555.. .55.5555.55. 5555?55?5555 5.55555555.5 "
                       "5.5......5.5 ...55..55... ............ gg..gggg..gg"),
    ("THE FORTRESS", "gggggggggggg g..........g g.33333333.g g.3?4444?3.g g.34x55x43.g g.3?4444?3.g "
                     "g.33333333.g g..........g gggg....gggg"),
    ("TWIN DIAMONDS", "..2......6.. .212....656. 21x12..65x56 .212....656. ..2......6.. .....ss..... "
                      "....s??s.... .....ss....."),
    ("COPPER BARS", "ssssssssssss 888888888888 ............ 777777777777 ssssssssssss 666666666666 "
                    "............ 555555555555 xx..xxxx..xx"),
    ("CHECKMATE", "1.2.3.4.5.6. .2.3.4.5.6.7 3.4.5.?.7.8. .4.5.6.7.8.1 5.6.7.8.1.2. .6.?.8.1.2.3 "
                  "g..g..g..g.."),
    ("MEGA CORE", "?ssssssssss? s8888888888s s8777777778s s87?6666?78s s8766xx6678s s87?6666?78s "
                  "s8777777778s s8888888888s ............ ....gggg...."),
]

ADJ = ("NEON CRIMSON HOLLOW SILENT SHATTERED ORBITAL ELECTRIC FROZEN PRISM SOLAR ECHO IRON VELVET "
       "QUANTUM BURNING DRIFTING COBALT PHANTOM GILDED BINARY").split()
NOUN = ("CATHEDRAL LATTICE SPIRAL HIVE CITADEL MAZE GARDEN REACTOR SIGNAL CASCADE TEMPLE ARRAY VORTEX "
        "GRID ATLAS BASTION NEBULA CIRCUIT MONOLITH HARBOUR").split()
PATTERNS = ["noise", "sprite", "rings", "waves", "fortress", "pillars", "diamonds"]


def mulberry32(seed):
    state = [seed & M32]

    def draw():
        state[0] = (state[0] + 0x6D2B79F5) & M32
        t = state[0]
        t = ((t ^ (t >> 15)) * (t | 1)) & M32
        t = t ^ ((t + (((t ^ (t >> 7)) * (t | 61)) & M32)) & M32)
        return ((t ^ (t >> 14)) & M32) / 4294967296.0

    return draw


def seed_for(n):
    return (((n + 1) * 2654435761) & M32) ^ 0x9E3779B9


def grid_noise(R, rows, d):
    p = 0.5 + 0.25 * d
    g = [[False] * 12 for _ in range(rows)]
    for r in range(rows):
        for c in range(6):
            g[r][c] = R() < p
    return g


def grid_sprite(R, rows, d):
    g = [[False] * 12 for _ in range(rows)]
    h = min(rows - 2, 7)
    for r in range(h):
        for c in range(1, 6):
            g[1 + r][c] = R() < 0.55
    g[0] = [True] * 12
    bottom = R() < 0.5
    g[rows - 1] = [bottom] * 12
    return g


def grid_rings(R, rows, d):
    cr, cc = (rows - 1) / 2, 5.5
    step = 1 + math.floor(R() * 2)
    diamond = R() < 0.5
    g = []
    for r in range(rows):
        row = []
        for c in range(12):
            a, b = abs(r - cr), abs(c - cc) * 0.6
            dist = a + b if diamond else max(a, b)
            row.append(math.floor(dist) % (step + 1) != step)
        g.append(row)
    return g


def grid_waves(R, rows, d):
    f = 0.4 + R() * 0.6
    ph = R() * 6
    amp = 1 + R() * 2
    band = 1 + math.floor(R() * 2)
    g = []
    for r in range(rows):
        row = []
        for c in range(12):
            y = (rows - 1) / 2 + math.sin(c * f + ph) * amp
            row.append(abs(r - y) <= band or (r + c) % 5 == 0)
        g.append(row)
    return g


def grid_fortress(R, rows, d):
    g = [[False] * 12 for _ in range(rows)]
    for r in range(rows):
        for c in range(12):
            if r == 0 or c == 0 or c == 11 or r == rows - 1:
                g[r][c] = True
            elif 1 < r < rows - 2 and 1 < c < 10:
                g[r][c] = R() < 0.8
    gate = 2 + math.floor(R() * 3)
    for c in range(6 - gate, 6 + gate):
        g[rows - 1][c] = False
    return g


def grid_pillars(R, rows, d):
    w = 1 + math.floor(R() * 2)
    gap = 1 + math.floor(R() * 2)
    off = math.floor(R() * 3)
    g = [[False] * 12 for _ in range(rows)]
    for r in range(rows):
        for c in range(12):
            if (c + off) % (w + gap) < w:
                g[r][c] = not (r % 4 == 3 and R() < 0.5)
    return g


def grid_diamonds(R, rows, d):
    size = 2 + math.floor(R() * 2)
    cy = (rows - 1) / 2
    g = [[False] * 12 for _ in range(rows)]
    for r in range(rows):
        for c in range(12):
            near = any(abs(c - x) + abs(r - cy) * 0.8 <= size for x in (2.5, 8.5))
            g[r][c] = near or (r == 0 and c % 2 == 0)
    return g


FAMILIES = [grid_noise, grid_sprite, grid_rings, grid_waves, grid_fortress, grid_pillars, grid_diamonds]


def sealed_cells(cells):
    rows = len(cells)
    seen = {(rows, c) for c in range(12)}
    stack = list(seen)
    while stack:
        r, c = stack.pop()
        for nr, nc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if not (-1 <= nr <= rows and 0 <= nc <= 11) or (nr, nc) in seen:
                continue
            if 0 <= nr < rows and cells[nr][nc] == "g":
                continue
            seen.add((nr, nc))
            stack.append((nr, nc))
    return [(r, c) for r in range(rows) for c in range(12)
            if cells[r][c] not in ".g" and (r, c) not in seen]


def generate(n):
    seed = seed_for(n)
    R = mulberry32(seed)
    d = min(1, (n - 8) / 24)
    rows = 7 + math.floor(d * 3) + math.floor(R() * 2)
    fam = math.floor(R() * 7)
    on = FAMILIES[fam](R, rows, d)
    if fam in (0, 1) or R() < 0.7:
        for row in on:
            for c in range(6, 12):
                row[c] = row[11 - c]
    scheme = math.floor(R() * 4)
    base = math.floor(R() * 8)

    def digit(r, c):
        if scheme == 0:
            k = r
        elif scheme == 1:
            k = math.floor(abs(c - 5.5))
        elif scheme == 2:
            k = math.floor((r + abs(c - 5.5)) / 1.5)
        else:
            k = (r // 2) * 2 + c % 2
        return str((base + k) % 8 + 1)

    cells = [[digit(r, c) if on[r][c] else "." for c in range(12)] for r in range(rows)]
    filled = [(r, c) for r in range(rows) for c in range(6) if cells[r][c] != "."]

    def put(r, c, ch):
        cells[r][c] = ch
        cells[r][11 - c] = ch

    for r, c in filled:
        x = R()
        if x < 0.04 + 0.16 * d:
            put(r, c, "s")
        elif x < 0.06 + 0.22 * d and r < rows - 1:
            put(r, c, "g")

    if PATTERNS[fam] == "fortress":
        for r in range(rows):
            for c in range(12):
                if (r == 0 or c == 0 or c == 11 or r == rows - 1) and cells[r][c] != ".":
                    cells[r][c] = "g" if R() < 0.35 + 0.4 * d else "s"

    for spread, ch in ((2 + 3 * d, "x"), (2, "?")):
        i = 0
        while True:
            u = R()
            if not (i < 1 + math.floor(u * spread) and filled):
                break
            r, c = filled[math.floor(R() * len(filled))]
            put(r, c, ch)
            i += 1

    for row in cells:
        bricks = [ch for ch in row if ch != "."]
        if bricks and all(ch == "g" for ch in bricks):
            for c in range(1, 12, 2):
                if row[c] == "g":
                    row[c] = "s"

    for _ in range(200):
        sealed = sealed_cells(cells)
        if not sealed:
            break
        sr, sc = sealed[0]
        golds = [(abs(r - sr) + abs(c - sc) - (0.5 if r > sr else 0), r, c)
                 for r in range(rows) for c in range(12) if cells[r][c] == "g"]
        if not golds:
            break
        _, r, c = min(golds)  # ties fall to the first in row-major order
        cells[r][c] = "s"

    count = sum(ch not in ".g" for row in cells for ch in row)
    for r in range(rows):
        for c in range(12):
            if count >= 24:
                break
            if cells[r][c] == ".":
                cells[r][c] = digit(r, c)
                count += 1

    N = mulberry32(seed ^ 0x5BD1E995)
    N()
    N()
    adj = ADJ[math.floor(N() * 20)]
    noun = NOUN[math.floor(N() * 20)]
    return {"round": n, "name": adj + " " + noun, "pattern": PATTERNS[fam], "seed": "%X" % seed,
            "map": ["".join(row) for row in cells]}


def expected(n):
    if n < 8:
        name, rows = HAND[n]
        return {"round": n, "name": name, "pattern": None, "seed": None, "map": rows.split()}
    return generate(n)


def main(argv):
    if len(argv) not in (2, 4):
        print(__doc__, file=sys.stderr)
        return 2
    lo, hi = (int(argv[2]), int(argv[3])) if len(argv) == 4 else (0, 5000)
    out = subprocess.run([argv[1], "levels", str(lo), str(hi)], check=True, capture_output=True, text=True)
    lines = out.stdout.splitlines()
    if len(lines) != hi - lo + 1:
        print(f"expected {hi - lo + 1} lines, got {len(lines)}")
        return 1
    for n, line in zip(range(lo, hi + 1), lines):
        want = expected(n)
        if json.loads(line) != want or line != json.dumps(want):
            print(f"round {n} differs\n  tool:  {line}\n  check: {json.dumps(want)}")
            return 1
    print(f"rounds {lo}..{hi}: all {len(lines)} match")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
