"""Ctrl-C during a long computation: the computation runs without the interpreter lock,
looks at the signals between two pieces of work, stops and raises KeyboardInterrupt, and
leaves no thread behind.

Nothing here is timed. A helper Python thread waits until the computation's worker
threads exist (they show in /proc/self/task) and then sends SIGINT; that it runs at all
while the computation goes on shows the lock is released. The signal handler records
whether the worker threads still exist when Python runs it: they do when the computation
let the handler run before its end, and they are gone when the handler ran after it."""

import os
import signal
import threading

import numpy as np
import pytest

import quendrill


def task_count():
    return len(os.listdir("/proc/self/task"))


def threads_left():
    """The threads of this process beyond Python's own. A worker that has been joined may
    still be listed for a moment while the kernel reaps it: wait up to 2 s for the list to
    settle (a thread that still runs stays listed)."""
    stop = threading.Event()
    for _ in range(2000):
        if task_count() == threading.active_count():
            break
        stop.wait(0.001)
    return task_count() - threading.active_count()


def interrupt_when_busy(threshold, stop):
    """Sends SIGINT to this process once it runs more than `threshold` threads, then waits
    for `stop` (so that it still counts when the handler counts)."""
    while not stop.is_set():
        if task_count() > threshold:
            os.kill(os.getpid(), signal.SIGINT)
            break
        stop.wait(0.001)
    stop.wait()


def interrupted(job):
    """Runs job() with SIGINT sent once its threads run; returns the number of threads the
    signal handler saw beyond those before the job."""
    seen = []

    def handler(signum, frame):
        seen.append(task_count())
        raise KeyboardInterrupt

    before = task_count() + 1  # with the sender
    stop = threading.Event()
    sender = threading.Thread(target=interrupt_when_busy, args=(before, stop))
    previous = signal.signal(signal.SIGINT, handler)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            job()
    finally:
        stop.set()
        sender.join()
        signal.signal(signal.SIGINT, previous)
    assert seen, "the signal handler did not run"
    return seen[0] - before


@pytest.fixture(scope="module")
def model(models):
    return quendrill.Model(models["gfc360"])


def test_ctrl_c_stops_a_long_point_computation(model):
    # 600 000 scattered points at degree 360: many seconds on two threads, even on a loaded machine.
    rng = np.random.default_rng(1)
    lat = rng.uniform(-90, 90, 600_000)
    lon = rng.uniform(0, 360, lat.size)
    extra = interrupted(lambda: model.compute(lat, lon, 0.0, elements="zeta", threads=2))
    assert extra > 0, "KeyboardInterrupt came only after the computation"
    assert threads_left() == 0  # every worker thread has ended


def test_ctrl_c_stops_a_long_grid(model):
    # A regional grid (no FFT: O(N) per node) of 10 801 rows of 1201 nodes at degree 360.
    extra = interrupted(lambda: model.grid("0/20/-90/90", "1m", elements="zeta", threads=2))
    assert extra > 0, "KeyboardInterrupt came only after the computation"
    assert threads_left() == 0
