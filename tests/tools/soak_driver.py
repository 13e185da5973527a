#!/usr/bin/env python3
"""Drives the real pelmora binary for a long time and judges the run.

Meant to run inside an X server of its own (tests/tools/soak.sh starts one with
xvfb-run): the keyboard state that the program reads is the server's, so
nothing else may type into it.

The program runs in a scratch directory with LD_PRELOAD of swap_counter.so,
which rewrites a one-line status file after every glXSwapBuffers: the frames
presented, counted outside the program's own code, and the longest gap
between two presented frames. The driver also uses the live count to make
every key press certain to be seen: a key is held until two frames have been
presented after the key went down, and released for two frames likewise, so
each press acts exactly once and the driver knows the time step exactly.

Standard library only.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

DIGITS = ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]
# Sizes come from this box; the first minute visits its far corner, so the
# largest grid (and the storage the solver keeps for it) is in place before
# the memory baseline is taken.
LARGEST_SIZE = (1500, 900)
CANONICAL_SIZE = (1366, 768)
# Time step exponent relative to the starting 0.001, as far as random presses
# may take it. Below 1e-5 a freshly loaded field can take seconds per frame
# (tens of seconds in a sanitizer build), which would leave the soak few
# frames; the short robustness test covers the extremes instead.
LOWEST_STEP_EXPONENT = -2
HIGHEST_STEP_EXPONENT = 12

ALLOWED_LINES = [
    re.compile(r"^\(x, y\): \d+, \d+$"),
    re.compile(r"^Warning: the linear solver .*; the temperatures were left unchanged\.$"),
]


class Failure(Exception):
    pass


def log(message):
    print(time.strftime("%H:%M:%S"), message, flush=True)


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          check=False).stdout


def parse_status(text):
    fields = {}
    for item in text.split():
        key, _, value = item.partition("=")
        if value.isdigit():
            fields[key] = int(value)
    return fields


def proc_status(pid):
    """VmRSS and VmHWM in KiB, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            text = status.read()
    except OSError:
        return None
    values = {}
    for line in text.splitlines():
        name, _, rest = line.partition(":")
        if name in ("VmRSS", "VmHWM"):
            values[name] = int(rest.split()[0])
    if "VmRSS" not in values:
        return None  # a zombie has no memory lines
    return values


class Soak:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.rng = random.Random(args.seed)
        self.status_file = os.path.join(self.work, "swaps.txt")
        self.samples = []  # (seconds since start, VmRSS KiB, VmHWM KiB, frames)
        self.checkpoints = []  # (seconds, VmRSS KiB) at the canonical state
        self.sizes_loaded = {(455, 256)}  # grid sizes the driver caused
        self.window_size = (455, 256)
        self.step_exponent = 0
        self.presses = {}
        self.resizes = 0
        self.longest_key_response = 0.0
        self.stop_sampling = threading.Event()
        self.process = None
        self.window = None
        self.start = None

    # --- the program -------------------------------------------------------

    def launch(self):
        # The keys go to whatever server DISPLAY names: make sure it is ours
        # (the size soak.sh asked for) and answering before anything is typed.
        geometry = run(["xdotool", "getdisplaygeometry"]).split()
        if geometry != ["1920", "1200"]:
            raise Failure(f"display {os.environ.get('DISPLAY')} is not a 1920 x 1200 server: {geometry}")
        scratch = os.path.join(self.work, "run")
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.copytree(self.args.assets, os.path.join(scratch, "assets"))
        self.scratch = scratch
        env = dict(os.environ)
        env["LD_PRELOAD"] = self.args.shim
        env["SWAP_COUNTER_FILE"] = self.status_file
        # The preloaded counter comes before the sanitizer runtime; the order
        # does not matter for what it wraps.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + env.get("ASAN_OPTIONS", "")
        self.stdout = open(os.path.join(scratch, "stdout.txt"), "wb")
        self.stderr = open(os.path.join(scratch, "stderr.txt"), "wb")
        self.process = subprocess.Popen([self.args.binary], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.stdout, stderr=self.stderr)
        self.start = time.monotonic()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.check_alive()
            found = run(["xdotool", "search", "--name", "^Pelmora$"]).split()
            if found:
                self.window = found[0]
                break
            time.sleep(0.2)
        if self.window is None:
            raise Failure("the window did not appear within 60 s")
        self.wait_frames(3, "the first frames")

    def check_alive(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended on its own with status {self.process.returncode}")

    def frames(self):
        try:
            with open(self.status_file) as status:
                return parse_status(status.read()).get("frames", 0)
        except OSError:
            return 0

    def wait_frames(self, count, what):
        """Waits until `count` more frames are presented; a frame that does not
        come within the hang limit fails the run."""
        target = self.frames() + count
        began = time.monotonic()
        last_progress = began
        last_count = self.frames()
        while True:
            current = self.frames()
            if current >= target:
                return
            self.check_alive()
            if current != last_count:
                last_count = current
                last_progress = time.monotonic()
            if time.monotonic() - last_progress > self.args.hang_seconds:
                raise Failure(f"no frame for {self.args.hang_seconds} s while waiting for {what}")
            time.sleep(0.005)

    # --- input ---------------------------------------------------------------

    def press(self, key):
        subprocess.run(["xdotool", "keydown", key], check=False)
        # A human's shortest press, and at least one whole frame that began
        # after the key went down.
        down = time.monotonic()
        time.sleep(self.rng.uniform(0.03, 0.15))
        self.wait_frames(2, f"key {key} down")
        # From key down to the end of a frame that saw it, the hold included.
        self.longest_key_response = max(self.longest_key_response, time.monotonic() - down)
        subprocess.run(["xdotool", "keyup", key], check=False)
        self.wait_frames(2, f"key {key} up")
        self.presses[key] = self.presses.get(key, 0) + 1

    def press_digit(self, digit):
        self.press(digit)
        if digit in "123456":
            columns, rows = self.window_size[0] // 3, self.window_size[1] // 3
            # A grid without columns has no column to measure: it shows as 0, 0.
            self.sizes_loaded.add((columns, rows) if columns > 0 else (0, 0))

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", self.window, str(width), str(height)], check=False)
        deadline = time.monotonic() + 10
        while True:
            geometry = run(["xdotool", "getwindowgeometry", "--shell", self.window])
            size = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if (int(size.get("WIDTH", -1)), int(size.get("HEIGHT", -1))) == (width, height):
                break
            if time.monotonic() > deadline:
                raise Failure(f"the X server did not report the size {width} x {height}")
            time.sleep(0.05)
        self.window_size = (width, height)
        self.resizes += 1
        self.wait_frames(2, "the resize")

    def time_step_key(self):
        if self.step_exponent <= LOWEST_STEP_EXPONENT:
            key = "Up"
        elif self.step_exponent >= HIGHEST_STEP_EXPONENT:
            key = "Down"
        else:
            key = self.rng.choice(["Up", "Down"])
        self.press(key)
        self.step_exponent += 1 if key == "Up" else -1

    def random_size(self):
        roll = self.rng.random()
        if roll < 0.1:  # degenerate grids: one cell, no columns, empty columns
            return self.rng.choice([(5, 5), (2, 200), (200, 2), (1, 1), (3, 3)])
        return (self.rng.randint(3, LARGEST_SIZE[0]), self.rng.randint(3, LARGEST_SIZE[1]))

    def random_action(self):
        roll = self.rng.random()
        if roll < 0.45:
            self.press_digit(self.rng.choice(DIGITS))
        elif roll < 0.75:
            self.time_step_key()
        elif roll < 0.90:
            self.press("t")
        else:
            self.resize(*self.random_size())
        time.sleep(self.rng.uniform(0.05, 1.5))

    # --- memory ----------------------------------------------------------------

    def sample_memory(self):
        while not self.stop_sampling.is_set():
            values = proc_status(self.process.pid)
            if values is not None:
                self.samples.append((time.monotonic() - self.start, values["VmRSS"], values["VmHWM"],
                                     self.frames()))
            self.stop_sampling.wait(0.5)

    def checkpoint(self):
        """Brings the program to the same state every time and records its
        resident memory there: growth between these is what leaks."""
        self.resize(*CANONICAL_SIZE)
        self.press_digit("1")
        self.wait_frames(20, "frames after the checkpoint load")
        values = proc_status(self.process.pid)
        if values is None:
            self.check_alive()
            raise Failure("no memory figures for the running program")
        self.checkpoints.append((round(time.monotonic() - self.start, 1), values["VmRSS"]))
        log(f"checkpoint at {self.checkpoints[-1][0]} s: VmRSS {values['VmRSS'] / 1024:.1f} MiB, "
            f"frames {self.frames()}")

    # --- the run -------------------------------------------------------------

    def warm_up(self):
        # Everything once, the largest grid included, before the baseline.
        self.resize(*LARGEST_SIZE)
        for digit in DIGITS:
            self.press_digit(digit)
        self.press("t")
        self.press("t")
        for key in ("Up", "Up", "Down", "Down", "Down", "Up"):
            self.press(key)
            self.step_exponent += 1 if key == "Up" else -1
        while time.monotonic() - self.start < 55:
            self.random_action()

    def quit(self):
        subprocess.run(["xdotool", "keydown", "q"], check=False)
        try:
            self.process.wait(timeout=max(60, self.args.hang_seconds))
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Q")
        finally:
            subprocess.run(["xdotool", "keyup", "q"], check=False)
        return self.process.returncode

    def judge_output(self):
        with open(os.path.join(self.scratch, "stdout.txt"), errors="replace") as out:
            lines = out.read().splitlines()
        problems = []
        if not lines or lines[0] != "Simulation console starting up.":
            problems.append("the first line is not the start-up line")
        if not lines or lines[-1] != "Simulation console terminating.":
            problems.append("the last line is not the terminating line")
        unexpected = {}
        grid_lines = []
        for line in lines[1:-1]:
            if ALLOWED_LINES[0].match(line):
                grid_lines.append(line)
                width, height = (int(n) for n in re.findall(r"\d+", line))
                if (width, height) not in self.sizes_loaded:
                    unexpected[line] = unexpected.get(line, 0) + 1
            elif not any(pattern.match(line) for pattern in ALLOWED_LINES):
                unexpected[line] = unexpected.get(line, 0) + 1
        for line, count in sorted(unexpected.items(), key=lambda item: -item[1])[:20]:
            problems.append(f"unexpected line ({count} times): {line}")
        breakdowns = sum(1 for line in lines if ALLOWED_LINES[1].match(line))
        return problems, len(grid_lines), breakdowns

    def judge_stderr(self):
        with open(os.path.join(self.scratch, "stderr.txt"), errors="replace") as err:
            text = err.read()
        known = {"Setting vertical sync not supported"}
        other = [line for line in text.splitlines() if line.strip() and line not in known]
        return other

    def soak(self):
        log(f"binary {self.args.binary}, {self.args.minutes} min, seed {self.args.seed}")
        self.launch()
        sampler = threading.Thread(target=self.sample_memory, daemon=True)
        sampler.start()
        time.sleep(2)
        start_memory = proc_status(self.process.pid)
        self.warm_up()
        self.checkpoint()
        after_first_minute = self.checkpoints[0]
        end = self.start + self.args.minutes * 60
        next_checkpoint = time.monotonic() + 60
        while time.monotonic() < end - 10:
            self.random_action()
            if time.monotonic() >= next_checkpoint:
                self.checkpoint()
                next_checkpoint = time.monotonic() + 60
        self.checkpoint()
        final_memory = proc_status(self.process.pid)
        self.stop_sampling.set()
        sampler.join()
        status = self.quit()
        return start_memory, after_first_minute, final_memory, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--work", default=None)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--growth-limit-mib", type=float, default=32,
                        help="largest allowed growth of VmRSS between the first and the last checkpoint")
    parser.add_argument("--hang-seconds", type=float, default=120,
                        help="a frame that takes longer than this fails the run as a hang")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = int(time.time())
    if args.work is None:
        args.work = tempfile.mkdtemp(prefix="pelmora-soak-")
    os.makedirs(args.work, exist_ok=True)

    soak = Soak(args)
    problems = []
    start_memory = after_first_minute = final_memory = None
    exit_status = None
    try:
        start_memory, after_first_minute, final_memory, exit_status = soak.soak()
    except Failure as failure:
        problems.append(str(failure))
    finally:
        soak.stop_sampling.set()
        if soak.process is not None and soak.process.poll() is None:
            soak.process.send_signal(signal.SIGKILL)
            soak.process.wait()
        if soak.process is not None:
            exit_status = soak.process.returncode
        for key in ("Up", "Down", "q", "t", *DIGITS):
            subprocess.run(["xdotool", "keyup", key], check=False, stderr=subprocess.DEVNULL)

    if exit_status is None or exit_status != 0:
        problems.append(f"exit status {exit_status} (negative: killed by that signal)")
    output_problems, grid_lines, breakdowns = soak.judge_output() if soak.process else ([], 0, 0)
    problems += output_problems
    stderr_lines = soak.judge_stderr() if soak.process else []
    leak_summary = None
    if any("ERROR: AddressSanitizer" in line or "runtime error" in line for line in stderr_lines):
        problems.append("sanitizer error report on standard error")
    if any("ERROR: LeakSanitizer" in line for line in stderr_lines):
        # Two small blocks with no frame in the program show up after every
        # run with a window; a leak with a frame in the project is real.
        project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        report = stderr_lines[next(n for n, line in enumerate(stderr_lines) if "ERROR: LeakSanitizer" in line):]
        leak_summary = next((line for line in report if line.startswith("SUMMARY")), None)
        if any(project in line or args.binary in line for line in report):
            problems.append("leak with a frame in the program: " + (leak_summary or ""))

    status = {}
    if os.path.exists(soak.status_file):
        with open(soak.status_file) as counter:
            status = parse_status(counter.read())
    growth_kib = None
    if len(soak.checkpoints) >= 2:
        growth_kib = soak.checkpoints[-1][1] - soak.checkpoints[0][1]
        if growth_kib > args.growth_limit_mib * 1024:
            problems.append(f"resident memory grew by {growth_kib / 1024:.1f} MiB between the first and the last "
                            f"checkpoint (limit {args.growth_limit_mib} MiB)")
    peak_rss = max((sample[1] for sample in soak.samples), default=None)
    peak_hwm = max((sample[2] for sample in soak.samples), default=None)
    length = time.monotonic() - soak.start if soak.start else 0

    def mib(kib):
        return None if kib is None else round(kib / 1024, 1)

    summary = {
        "binary": args.binary,
        "seed": args.seed,
        "soak_seconds": round(length, 1),
        "frames_presented": status.get("frames"),
        "mean_fps": round(status.get("frames", 0) / length, 1) if length else None,
        "longest_frame_ms": round(status.get("max_us", 0) / 1000, 1),
        "frames_over_100ms": status.get("over100ms"),
        "frames_over_1s": status.get("over1s"),
        "longest_key_down_to_seen_s": round(soak.longest_key_response, 2),
        "rss_start_mib": mib(start_memory and start_memory["VmRSS"]),
        "rss_after_first_minute_mib": mib(after_first_minute and after_first_minute[1]),
        "rss_final_mib": mib(final_memory and final_memory["VmRSS"]),
        "rss_peak_sampled_mib": mib(peak_rss),
        "vmhwm_peak_mib": mib(peak_hwm),
        "checkpoints_mib": [(t, mib(kib)) for t, kib in soak.checkpoints],
        "growth_first_to_last_checkpoint_mib": mib(growth_kib),
        "growth_limit_mib": args.growth_limit_mib,
        "key_presses": soak.presses,
        "resizes": soak.resizes,
        "grid_size_lines": grid_lines,
        "solver_breakdown_lines": breakdowns,
        "exit_status": exit_status,
        "leak_report_summary": leak_summary,
        "stderr_other_lines": stderr_lines[:20],
        "problems": problems,
        "work_directory": args.work,
    }
    with open(os.path.join(args.work, "summary.json"), "w") as out:
        json.dump(summary, out, indent=2)
    with open(os.path.join(args.work, "memory.csv"), "w") as out:
        out.write("seconds,vmrss_kib,vmhwm_kib,frames\n")
        for sample in soak.samples:
            out.write(f"{sample[0]:.1f},{sample[1]},{sample[2]},{sample[3]}\n")
    print(json.dumps(summary, indent=2), flush=True)
    if problems:
        log("SOAK FAILED")
        return 1
    log("soak passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
