#!/usr/bin/env python3
"""Hostile clients against a zenthrak-board on loopback, while a probe GETs the top list every 100 ms
from an address of its own and times each answer.

Kinds of connection, spread over loopback source addresses (127.1.x.y, --per-source each):
  idle    connects and sends nothing
  slow    sends a request line, then one more byte of a header every second, never ending it
  fat     sends a head just under the 4 KiB limit and stops: the most a connection may make it hold
  bodies  sends a head with Content-Length: 1000 and 900 bytes of body, then stops
Connections the service closes (its deadline) are opened again. At the end it prints the probes'
latencies and the service's memory (--pid); with --sigterm it then sends SIGTERM and times the exit,
its connections still open. Bounded: loopback only, 20,000 connections, 60 seconds.

  bench/board/hostile.py --port PORT --pid PID [--idle 10000] [--slow 1000] [--seconds 10] [--sigterm]
"""
import argparse
import os
import resource
import selectors
import signal
import socket
import time

PROBE_FROM = "127.0.0.2"
GET = b"GET /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
STARTS = {
    "idle": b"",
    "slow": b"GET /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ",
    "fat": b"GET /api/scores HTTP/1.1\r\nX-Fat: " + b"a" * 3900,
    "bodies": b"POST /api/scores HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
    + b" " * 900,
}


def memory(pid):
    out = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM", "Threads"):
                    out[key] = value.strip()
    except OSError:
        pass
    return out


def exited(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def probe(host, port, timeout):
    """Seconds for one GET on a fresh connection, or None when it failed or took longer than timeout."""
    start = time.monotonic()
    try:
        with socket.socket() as s:
            s.settimeout(timeout)
            s.bind((PROBE_FROM, 0))
            s.connect((host, port))
            s.sendall(GET)
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = s.recv(65536)
                if not chunk:
                    return None
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = int(next(l.split(b":")[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")))
            while len(body) < length:
                chunk = s.recv(65536)
                if not chunk:
                    return None
                body += chunk
            if not head.startswith(b"HTTP/1.1 200"):
                return None
    except (OSError, StopIteration, ValueError):
        return None
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--pid", type=int, help="the service's process, for its memory and --sigterm")
    for kind, default in (("idle", 10000), ("slow", 1000), ("fat", 0), ("bodies", 0)):
        ap.add_argument("--" + kind, type=int, default=default)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--per-source", type=int, default=50)
    ap.add_argument("--sigterm", action="store_true")
    a = ap.parse_args()
    if not a.host.startswith("127."):
        raise SystemExit("loopback only")
    counts = {k: getattr(a, k) for k in STARTS}
    total = sum(counts.values())
    if total > 20000:
        raise SystemExit("at most 20,000 connections")
    seconds = min(a.seconds, 60)
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, total + 1024), hard))

    sel = selectors.DefaultSelector()
    conns = {}  # socket -> (kind, index)
    reopened = {k: 0 for k in STARTS}
    failed = {k: 0 for k in STARTS}

    def source(i):
        k = i // a.per_source
        return f"127.1.{k // 250}.{k % 250 + 1}"

    def connect(kind, i):
        s = socket.socket()
        try:
            s.bind((source(i), 0))
            s.connect((a.host, a.port))
            if STARTS[kind]:
                s.sendall(STARTS[kind])
            s.setblocking(False)
        except OSError:
            s.close()
            failed[kind] += 1
            return
        conns[s] = (kind, i)
        sel.register(s, selectors.EVENT_READ)

    began = time.monotonic()
    n = 0
    for kind, count in counts.items():
        for _ in range(count):
            connect(kind, n)
            n += 1
    opened = time.monotonic() - began
    print(f"opened {len(conns)} connections in {opened:.1f} s ({', '.join(f'{k} {v}' for k, v in counts.items() if v)};"
          f" refused at once: {sum(failed.values())})")

    probes, misses = [], 0
    end = time.monotonic() + seconds
    next_probe = next_drip = time.monotonic()
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_probe:
            t = probe(a.host, a.port, 5.0)
            if t is None:
                misses += 1
            else:
                probes.append(t)
            next_probe += 0.1
        if now >= next_drip:
            for s, (kind, _) in list(conns.items()):
                if kind == "slow":
                    try:
                        s.send(b"a")
                    except OSError:
                        pass
            next_drip += 1.0
        for key, _ in sel.select(timeout=0.005):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:  # closed by the service: open another in its place
                kind, i = conns.pop(s)
                sel.unregister(s)
                s.close()
                reopened[kind] += 1
                connect(kind, i)

    probes.sort()
    if probes:
        pct = lambda p: probes[min(len(probes) - 1, int(p * len(probes)))] * 1000
        print(f"probes: {len(probes)} answered, {misses} failed; p50 {pct(0.5):.2f} ms, p99 {pct(0.99):.2f} ms,"
              f" max {probes[-1] * 1000:.2f} ms; over 100 ms: {sum(1 for t in probes if t > 0.1)}")
    else:
        print(f"probes: none answered, {misses} failed")
    print(f"open at the end: {len(conns)}; opened again after the service closed them: "
          + ", ".join(f"{k} {v}" for k, v in reopened.items() if counts[k]))
    if a.pid:
        print("service memory: " + ", ".join(f"{k} {v}" for k, v in memory(a.pid).items()))
    if a.pid and a.sigterm:
        start = time.monotonic()
        os.kill(a.pid, signal.SIGTERM)
        while not exited(a.pid) and time.monotonic() - start < 30:
            time.sleep(0.005)
        state = "exited" if exited(a.pid) else "STILL RUNNING"
        print(f"SIGTERM with {len(conns)} connections open: {state} after {time.monotonic() - start:.2f} s")
    for s in conns:
        s.close()


if __name__ == "__main__":
    main()
