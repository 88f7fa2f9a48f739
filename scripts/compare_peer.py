#!/usr/bin/env python3
"""Measures the game and a peer brick-breaker side by side on one X display.

Run by scripts/compare_peer.sh inside a virtual X server; reads nothing but
the screen and /proc.  Each round starts both programs one after the other
(the order alternates from round to round, so that a machine getting busier
or quieter favours neither) and measures for each:

  first frame  time from the start to the first picture (a sampled pixel of
               the window leaves black);
  menu         time from the start to the main menu in full (ours: the grass
               at the bottom turns green; the peer: a brick of its menu
               backdrop reaches its full colour after the fade-in);
  idle CPU     CPU over IDLE_S seconds in the menu with nothing touched,
               after SETTLE_S seconds of rest;
  moving CPU   CPU over MOVE_S seconds while the pointer circles over the
               menu's backdrop (away from its buttons) at about 60 motion
               events a second;
  peak memory  VmHWM of the process (its resident high-water mark) at the
               end of the round.

CPU is user + system time of the process (all its threads) divided by wall
time: 100 % is one core.  Prints every round, the medians and the ratios
ours / peer next to the targets.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from measure_cpu import X, circling, cpu_percent, menu_shown, splash_shown, stop

SETTLE_S = 3.0
IDLE_S = 10.0
MOVE_S = 10.0
TIMEOUT_S = 90.0

# The peer's 640 x 480 window sits centred on the 800 x 600 screen; its
# menu fades in over a brick wall whose brick at (100, 140) ends at this
# colour.
PEER_MENU_PIXEL = (100, 140)
PEER_MENU_COLOUR = (68, 100, 81)
# Where the pointer circles: over each menu's backdrop, away from buttons.
OURS_POINTER = (130, 560, 60, 20)
PEER_POINTER = (450, 235, 40, 12)
# Pixels sampled for the first frame (either window).
FIRST_FRAME_SAMPLES = [(x, y) for x in range(90, 800, 100) for y in range(70, 600, 80)]


def any_picture(x):
    for (px, py) in FIRST_FRAME_SAMPLES:
        r, g, b = x.pixel(px, py)
        if r + g + b > 30:
            return True
    return False


def ours_first_frame(x):
    return splash_shown(x) or any_picture(x)


def peer_menu_shown(x):
    r, g, b = x.pixel(*PEER_MENU_PIXEL)
    return all(abs(a - e) <= 8 for a, e in zip((r, g, b), PEER_MENU_COLOUR))


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_for(x, test, start, proc, what):
    while time.monotonic() - start < TIMEOUT_S:
        if proc.poll() is not None:
            sys.exit(f"compare_peer: {what} ended early (exit {proc.returncode})")
        if test(x):
            return time.monotonic() - start
        time.sleep(0.004)
    sys.exit(f"compare_peer: timed out waiting for {what}")


def blank(x):
    """Waits until the screen is black again (the last window has gone)."""
    end = time.monotonic() + 5
    while time.monotonic() < end and any_picture(x):
        time.sleep(0.02)


def one_round(x, game):
    home = tempfile.mkdtemp(prefix="compare_peer_home.")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"))
    blank(x)
    start = time.monotonic()
    proc = subprocess.Popen(game["cmd"], cwd=game["cwd"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        first = wait_for(x, game["first_frame"], start, proc, game["name"])
        menu = wait_for(x, game["menu"], start, proc, game["name"] + "'s menu")
        time.sleep(SETTLE_S)
        idle = cpu_percent(proc.pid, IDLE_S)
        cx, cy, rx, ry = game["pointer"]
        x.warp(cx + rx, cy)
        moving = cpu_percent(proc.pid, MOVE_S, circling(x, cx, cy, rx, ry))
        x.warp(5, 595)
        peak = peak_memory_kb(proc.pid)
        return {"first_ms": first * 1000, "menu_ms": menu * 1000, "idle_cpu": idle,
                "moving_cpu": moving, "peak_mb": peak / 1024.0}
    finally:
        stop(proc)
        shutil.rmtree(home, ignore_errors=True)


KEYS = ["first_ms", "menu_ms", "idle_cpu", "moving_cpu", "peak_mb"]
# Target of each ratio ours / peer (at most).
TARGETS = {"first_ms": 1.0, "menu_ms": None, "idle_cpu": 0.1, "moving_cpu": 0.3, "peak_mb": 0.5}
LABELS = {"first_ms": "first frame (ms)", "menu_ms": "menu (ms)", "idle_cpu": "idle menu CPU (%)",
          "moving_cpu": "moving pointer CPU (%)", "peak_mb": "peak memory (MB)"}


def line(name, r):
    return "%-6s %8.0f %8.0f %9.1f %10.1f %9.1f" % (name, *[r[k] for k in KEYS])


def main():
    game, wad_dir, peer, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    games = {
        "ours": {"name": "the game", "cmd": [game, "-w"], "cwd": wad_dir, "first_frame": ours_first_frame,
                 "menu": menu_shown, "pointer": OURS_POINTER},
        "peer": {"name": "the peer", "cmd": [peer], "cwd": "/", "first_frame": any_picture,
                 "menu": peer_menu_shown, "pointer": PEER_POINTER},
    }
    x = X()
    x.warp(5, 595)
    results = {"ours": [], "peer": []}
    print("who    first-ms  menu-ms  idle-CPU  moving-CPU  peak-MB")
    for i in range(runs):
        order = ["ours", "peer"] if i % 2 == 0 else ["peer", "ours"]
        for who in order:
            r = one_round(x, games[who])
            results[who].append(r)
            print(line(who, r))
            sys.stdout.flush()
    med = {who: {k: statistics.median(r[k] for r in rs) for k in KEYS} for who, rs in results.items()}
    print("median")
    print(line("ours", med["ours"]))
    print(line("peer", med["peer"]))
    print("\n%-24s %10s %10s %8s %8s" % ("measure", "ours", "peer", "ratio", "target"))
    for k in KEYS:
        o, p = med["ours"][k], med["peer"][k]
        ratio = o / p if p else float("inf")
        target = TARGETS[k]
        verdict = "" if target is None else ("<= %.1fx %s" % (target, "met" if ratio <= target else "NOT met"))
        print("%-24s %10.1f %10.1f %7.2fx  %s" % (LABELS[k], o, p, ratio, verdict))


if __name__ == "__main__":
    main()
