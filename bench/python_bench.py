"""Speed of the Python module against the command line on the same cores (all of them),
printed beside the targets:

  - points: Model.compute on the points of a file against `quendrill compute` on that file
    (CSV to /dev/null), degree 360, exact engine; the program's time to read the model and
    start is taken off by subtracting a run on a one-point file;
  - grid: Model.grid("g", "15m") (all nine elements, an xarray.Dataset) against
    `quendrill grid -Rg -I15m -o grid.nc`, less a run on a one-node grid;
  - Ctrl-C: the time from SIGINT to KeyboardInterrupt in a long compute() and grid().

Every figure is the best of `--repeat` rounds in which the command line and the module take
turns, as the machine may be shared; the ratios of CPU time (in parentheses) change less
with the load of other processes than those of wall-clock time.

  python_bench.py PROGRAM MODEL POINTS_FILE... [--repeat R]
"""

import argparse
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import quendrill


def timed(job):
    """(wall seconds, CPU seconds of this process's threads and of its children) of job()."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = time.process_time()
    wall = time.perf_counter()
    job()
    wall = time.perf_counter() - wall
    cpu = time.process_time() - cpu
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu += (after.ru_utime - children.ru_utime) + (after.ru_stime - children.ru_stime)
    return wall, cpu


def best_times(jobs, repeat):
    """The least wall and CPU seconds of each job over `repeat` rounds; the jobs take turns,
    so that a change of the machine's load meets all of them."""
    best = [[float("inf"), float("inf")] for _ in jobs]
    for _ in range(repeat):
        for b, job in zip(best, jobs):
            wall, cpu = timed(job)
            b[0], b[1] = min(b[0], wall), min(b[1], cpu)
    return best


def program(args):
    return lambda: subprocess.run(args, check=True, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)


def read_points(path):
    """lat, lon, h of a point file name lon lat h with one header line."""
    data = np.loadtxt(path, skiprows=1, usecols=(1, 2, 3))
    return data[:, 1].copy(), data[:, 0].copy(), data[:, 2].copy()


def interrupt_latency(job, after):
    """Seconds from SIGINT (sent `after` seconds into job()) to KeyboardInterrupt."""
    sent = []

    def send():
        time.sleep(after)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=send)
    sender.start()
    try:
        job()
    except KeyboardInterrupt:
        stopped = time.perf_counter()
    else:
        stopped = None
    sender.join()
    return None if stopped is None else stopped - sent[0]


def line(what, value, target=""):
    print(f"  {what:<60} {value:<32} {'target ' + target if target else ''}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("model")
    parser.add_argument("points", nargs="+")
    parser.add_argument("--repeat", type=int, default=2)
    o = parser.parse_args()
    work = tempfile.mkdtemp()
    one_point = os.path.join(work, "one.txt")
    with open(one_point, "w") as f:
        f.write("name lon lat h\nP 116 40 0\n")

    model = quendrill.Model(o.model)
    print(f"model {o.model}: degree {model.max_degree}; {os.cpu_count()} cores, all used")

    print("points (exact engine), points per second of wall-clock time (of CPU time):")
    compute = [o.program, "compute", "-m", o.model, "--format", "csv", "-o", "/dev/null",
               "--quiet", "-p"]
    for path in o.points:
        lat, lon, h = read_points(path)
        n = lat.size
        base, full, module = best_times([program(compute + [one_point]),
                                         program(compute + [path]),
                                         lambda: model.compute(lat, lon, h)], o.repeat)
        wall, cpu = full[0] - base[0], full[1] - base[1]
        name = os.path.basename(path)
        line(f"{name}, {n} points: command line (compute, less start)",
             f"{n / wall:,.0f}/s ({n / cpu:,.0f}/s)")
        line(f"{name}, {n} points: Model.compute",
             f"{n / module[0]:,.0f}/s = {wall / module[0]:.2f} x ({cpu / module[1]:.2f} x)",
             ">= 0.90 x")

    print("global 15' grid, nine elements, seconds of wall-clock time (of CPU time):")
    grid_nc = os.path.join(work, "grid.nc")
    grid = [o.program, "grid", "-m", o.model, "-o", grid_nc]
    base, full, module, arrays = best_times(
        [program(grid + ["-R0/1/0/1", "-I1"]), program(grid + ["-Rg", "-I15m"]),
         lambda: model.grid("g", "15m"),
         lambda: model._model.grid("g", "15m", 0.0, "", "gridline", 0)], 3 * o.repeat)
    wall, cpu = full[0] - base[0], full[1] - base[1]
    line("command line (netCDF file, less start)", f"{wall:.3f} s ({cpu:.3f} s)")
    line("Model.grid (xarray.Dataset)",
         f"{module[0]:.3f} s = {module[0] / wall:.2f} x ({module[1] / cpu:.2f} x)", "< 1.2 x")
    line("Model.grid's arrays without the Dataset", f"{arrays[0]:.3f} s ({arrays[1]:.3f} s)")

    print("Ctrl-C, seconds from SIGINT to KeyboardInterrupt:")
    rng = np.random.default_rng(1)
    lat = rng.uniform(-90, 90, 2_000_000)
    lon = rng.uniform(0, 360, lat.size)
    for engine in ("exact", "fast"):
        latency = interrupt_latency(lambda: model.compute(lat, lon, engine=engine), 1.0)
        line(f"Model.compute, 2 000 000 points, {engine} engine",
             "not interrupted" if latency is None else f"{latency:.3f} s", "< 1 s")
    latency = interrupt_latency(lambda: model.grid("0/10/-90/90", "1m", elements="zeta"), 1.0)
    line("Model.grid, 10 801 x 601 nodes (no FFT)", "not interrupted" if latency is None
         else f"{latency:.3f} s", "< 1 s")
    os.remove(one_point)
    if os.path.exists(grid_nc):
        os.remove(grid_nc)
    os.rmdir(work)


if __name__ == "__main__":
    sys.exit(main())
