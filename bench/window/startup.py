#!/usr/bin/env python3
"""Start-up of the program against a bare Qt WebEngine window.

Starts the program (build/ventalora) and the bare window (build/bench_bare_view)
one after the other, alternating which goes first in each pair, each time in a
fresh temporary HOME with fresh XDG folders, so neither finds a database, a
cache or stored settings from an earlier run. Both run in the same
environment as the end-to-end tests (sandbox off, --disable-gpu, under Xvfb
when there is no display).

The machine's OpenGL shader cache is the one thing both sides share across
runs: Mesa's cache (MESA_SHADER_CACHE_DIR), a folder of the benchmark that
the warm-up pair fills, as any earlier OpenGL program on a machine fills the
user's. Without it, every start compiles the window's shaders in the
software OpenGL of Xvfb (a quarter of a second on the main thread, more than
the bare page needs to show) and the benchmark measures the race with that
compilation rather than the start. --cold-gl-cache gives every run a fresh
shader cache too.

start-up: from just before the process is spawned to the moment the page's
console line "Interface shown" arrives on the process's standard error. The
interface writes it once its first screen is shown (first route resolved and
a frame drawn); the bare page writes it after its first frame; both reach
standard error through the engine's default console handler (the "js" log
category, enabled for the run with QT_LOGGING_RULES).

idle memory: the resident set (VmRSS) summed over the process and all its
descendants (the engine's helper processes), read a few seconds after the
line, once the page has settled.

Prints every run, the median of each side, and for each measure one line
"ratio NAME MEDIAN": the median over the pairs of ours divided by bare.

With --home-template FOLDER every fresh home starts as a copy of FOLDER (made
by bench/window/returning_home.mjs: terms accepted, one person), so the
program opens on the dashboard as on any later start.

    python3 bench/window/startup.py [--runs N] [--program PATH] [--bare PATH] [--home-template FOLDER]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

READY_LINE = "js: Interface shown"
ROOT = Path(__file__).resolve().parents[2]


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10, help="pairs of measured starts (default 10)")
    parser.add_argument("--warmup", type=int, default=1, help="pairs started first and not counted (default 1)")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the line before memory is read")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for the line")
    parser.add_argument("--cold-gl-cache", action="store_true", help="a fresh OpenGL shader cache for every run")
    parser.add_argument(
        "--home-template",
        help="a home folder copied into every fresh home (for a returning start: bench/window/returning_home.mjs makes one)",
    )
    parser.add_argument("--program", default=str(ROOT / "build" / "ventalora"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bench_bare_view"))
    return parser.parse_args()


def environment(home: Path, gl_cache: Path) -> dict:
    env = dict(os.environ)
    env.update(
        MESA_SHADER_CACHE_DIR=str(gl_cache),
        HOME=str(home),
        XDG_DATA_HOME=str(home / "data"),
        XDG_CONFIG_HOME=str(home / "config"),
        XDG_CACHE_HOME=str(home / "cache"),
        XDG_RUNTIME_DIR=str(home),
        QTWEBENGINE_DISABLE_SANDBOX="1",
        QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu",
        QT_LOGGING_RULES="js.info=true",
    )
    env.pop("QTWEBENGINE_REMOTE_DEBUGGING", None)
    return env


def process_tree(root_pid: int) -> list[int]:
    """The process and every descendant alive now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The fields after the command name, which may hold spaces and parentheses.
        parents[int(entry)] = int(stat[stat.rindex(")") + 2 :].split()[1])
    tree = [root_pid]
    for pid in tree:
        tree.extend(child for child, parent in parents.items() if parent == pid)
    return tree


def resident_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def start_once(
    binary: str, gl_cache: Path | None, timeout: float, settle: float, template: Path | None
) -> tuple[float, int]:
    """Seconds from spawn to the line, and KiB resident after settling."""
    home = Path(tempfile.mkdtemp(prefix="ventalora-startup-"))
    if template:
        shutil.copytree(template, home, dirs_exist_ok=True, ignore=shutil.ignore_patterns("mesa_shader_cache"))
    (home / "data").mkdir(exist_ok=True)
    gl_cache = gl_cache or home / "gl-cache"
    log = []
    ready = threading.Event()
    started = time.monotonic()
    child = subprocess.Popen(
        [binary], env=environment(home, gl_cache), cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE, start_new_session=True,
    )
    shown_at = [0.0]

    def drain():
        for raw in child.stderr:
            line = raw.decode(errors="replace").rstrip("\n")
            if not ready.is_set() and line == READY_LINE:
                shown_at[0] = time.monotonic()
                ready.set()
            log.append(line)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        if not ready.wait(timeout):
            raise RuntimeError(f"{binary}: no '{READY_LINE}' within {timeout} s; log:\n" + "\n".join(log[-40:]))
        time.sleep(settle)
        memory = resident_kib(process_tree(child.pid))
        return shown_at[0] - started, memory
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(30)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        try:
            os.killpg(child.pid, signal.SIGKILL)  # helper processes left behind
        except ProcessLookupError:
            pass
        reader.join(5)
        shutil.rmtree(home, ignore_errors=True)


def main():
    args = parse_args()
    if not os.environ.get("DISPLAY"):
        xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1280x900x24"]
        os.execvp(xvfb[0], xvfb + [sys.executable, *sys.argv])
    for path in (args.program, args.bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"not built: {path}")

    template = Path(args.home_template) if args.home_template else None
    if template and not (template / "data").is_dir():
        sys.exit(f"not a home folder with a data folder: {template}")
    shared_gl_cache = None if args.cold_gl_cache else Path(tempfile.mkdtemp(prefix="ventalora-gl-cache-"))
    sides = {"ours": args.program, "bare": args.bare}
    results = {"ours": [], "bare": []}
    for pair in range(args.warmup + args.runs):
        order = ["bare", "ours"] if pair % 2 == 0 else ["ours", "bare"]
        measured = {
            side: start_once(sides[side], shared_gl_cache, args.timeout, args.settle, template) for side in order
        }
        counted = pair >= args.warmup
        label = f"run {pair - args.warmup + 1}" if counted else "warm-up"
        print(
            f"{label}: ours {measured['ours'][0] * 1000:.0f} ms {measured['ours'][1] / 1024:.1f} MiB, "
            f"bare {measured['bare'][0] * 1000:.0f} ms {measured['bare'][1] / 1024:.1f} MiB",
            flush=True,
        )
        if counted:
            for side in sides:
                results[side].append(measured[side])

    for side in ("ours", "bare"):
        times = [t for t, _ in results[side]]
        memory = [m for _, m in results[side]]
        print(
            f"median {side}: start-up {statistics.median(times) * 1000:.0f} ms, "
            f"idle memory {statistics.median(memory) / 1024:.1f} MiB"
        )
    if shared_gl_cache:
        shutil.rmtree(shared_gl_cache, ignore_errors=True)
    pairs = list(zip(results["ours"], results["bare"]))
    print(f"ratio startup {statistics.median(o[0] / b[0] for o, b in pairs):.3f}")
    print(f"ratio idle_memory {statistics.median(o[1] / b[1] for o, b in pairs):.3f}")


if __name__ == "__main__":
    main()
