#!/usr/bin/env python3
"""Measures the game's processor use and start-up time on an X display.

Run by scripts/measure_cpu.sh inside a virtual X server; reads nothing but
the screen and /proc.  One run:

  1. starts the game in a window with a fresh per-user folder;
  2. start-up: times the first splash frame (the window's top-left pixels
     leave black) and the main menu (the grass at the bottom turns green);
  3. splash: CPU from the first splash frame for SPLASH_S seconds;
  4. idle menu: CPU over IDLE_S seconds with nothing touched, after the
     menu's buttons have come to rest;
  5. moving pointer: CPU over MOVE_S seconds while the pointer circles over
     the menu's background at about 60 motion events a second.

CPU is user + system time of the game process (all its threads) divided by
wall time: 100 % is one core.  Prints one line per run and the medians.
"""
import ctypes
import math
import os
import statistics
import subprocess
import sys
import time

SPLASH_S = 2.0
SETTLE_S = 3.0
IDLE_S = 10.0
MOVE_S = 10.0
TIMEOUT_S = 60.0

CLK_TCK = os.sysconf("SC_CLK_TCK")


class X:
    """The few Xlib calls the script needs, through ctypes."""

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XGetImage.restype = ctypes.c_void_p
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XGetPixel.restype = ctypes.c_ulong
        self.lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.lib.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("measure_cpu: cannot open the X display")
        self.root = self.lib.XDefaultRootWindow(self.dpy)

    def pixel(self, x, y):
        ZPixmap, AllPlanes = 2, 0xFFFFFFFF
        img = self.lib.XGetImage(self.dpy, self.root, x, y, 1, 1, AllPlanes, ZPixmap)
        if not img:
            return (0, 0, 0)
        p = self.lib.XGetPixel(img, 0, 0)
        self.lib.XDestroyImage(img)
        return ((p >> 16) & 255, (p >> 8) & 255, p & 255)

    def warp(self, x, y):
        self.lib.XWarpPointer(self.dpy, 0, self.root, 0, 0, 0, 0, int(x), int(y))
        self.lib.XFlush(self.dpy)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def cpu_percent(pid, seconds, during=None):
    t0, c0 = time.monotonic(), cpu_ticks(pid)
    end = t0 + seconds
    while time.monotonic() < end:
        if during:
            during(time.monotonic() - t0)
        else:
            time.sleep(min(0.1, end - time.monotonic()))
    t1, c1 = time.monotonic(), cpu_ticks(pid)
    return 100.0 * (c1 - c0) / CLK_TCK / (t1 - t0)


def circling(x, cx, cy, rx, ry):
    """A `during` for cpu_percent: the pointer goes round the ellipse at
    (cx, cy) of radii rx, ry once every 2 s, at about 60 motion events a
    second."""
    def circle(t):
        a = t * 2 * math.pi / 2.0
        x.warp(cx + rx * math.cos(a), cy + ry * math.sin(a))
        time.sleep(1 / 60)
    return circle


def stop(proc):
    """Ends a measured program: asked first, killed if it is still there
    after 5 s."""
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_for(x, test, start, proc):
    while time.monotonic() - start < TIMEOUT_S:
        if proc.poll() is not None:
            sys.exit("measure_cpu: the game ended early (exit %d)" % proc.returncode)
        if test(x):
            return time.monotonic() - start
        time.sleep(0.005)
    sys.exit("measure_cpu: timed out waiting for the screen")


def splash_shown(x):
    r, g, b = x.pixel(10, 10)
    return r + g + b > 60


def menu_shown(x):
    r, g, b = x.pixel(20, 585)
    return g > r + 40 and g > b + 40


def one_run(game, wad_dir, x):
    env = dict(os.environ)
    start = time.monotonic()
    proc = subprocess.Popen([game, "-w"], cwd=wad_dir, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        t_splash = wait_for(x, splash_shown, start, proc)
        splash = cpu_percent(proc.pid, SPLASH_S)
        t_menu = wait_for(x, menu_shown, start, proc)
        time.sleep(SETTLE_S)
        idle = cpu_percent(proc.pid, IDLE_S)
        moving = cpu_percent(proc.pid, MOVE_S, circling(x, 130, 560, 60, 20))
        return {"first_splash_ms": t_splash * 1000, "menu_ms": t_menu * 1000,
                "splash_cpu": splash, "idle_cpu": idle, "moving_cpu": moving}
    finally:
        stop(proc)


def main():
    game, wad_dir, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    x = X()
    x.warp(130, 560)
    keys = ["first_splash_ms", "menu_ms", "splash_cpu", "idle_cpu", "moving_cpu"]
    results = []
    print("run  first-splash  menu      splash-CPU  idle-menu-CPU  moving-pointer-CPU")
    for i in range(runs):
        r = one_run(game, wad_dir, x)
        results.append(r)
        print("%-4d %7.0f ms  %7.0f ms  %6.1f %%    %6.1f %%       %6.1f %%" %
              (i + 1, *[r[k] for k in keys]))
        sys.stdout.flush()
    med = {k: statistics.median(r[k] for r in results) for k in keys}
    print("median %5.0f ms  %7.0f ms  %6.1f %%    %6.1f %%       %6.1f %%" % tuple(med[k] for k in keys))


if __name__ == "__main__":
    main()
