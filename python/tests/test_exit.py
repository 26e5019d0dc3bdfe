"""The interpreter exits while another thread computes: the computation stops and the
process ends with the status of its main thread, never with a crash.

Each case runs a small script in its own interpreter. A daemon thread computes with two
threads; the main thread waits until the computation's worker thread exists (it shows in
/proc/self/task), so that the computation is surely running, and then either ends the
script or takes a Ctrl-C while it waits for the thread. Nothing here is timed: the
computations (degree 120, so that their checkpoints come often) last many seconds, the
script ends at once."""

import pathlib
import signal
import subprocess
import sys

import pytest

MODEL = pathlib.Path(__file__).resolve().parents[2] / "data" / "egm96.gfc.gz"

SCRIPT = """
import os, signal, sys, threading
import numpy as np
import quendrill

job, ending = sys.argv[1], sys.argv[2]
model = quendrill.Model(sys.argv[3], max_degree=120)
lat = np.random.default_rng(1).uniform(-90, 90, 1_000_000)

def compute():
    if job == "compute":
        model.compute(lat, lat, 0.0, elements="zeta", threads=2)
    else:
        model.grid("0/20/-90/90", "1m", elements="zeta", threads=2)
    print("the computation ended", flush=True)

def tasks():
    return len(os.listdir("/proc/self/task"))

before = tasks() + 1  # with the computing thread
thread = threading.Thread(target=compute, daemon=True)
thread.start()
wait = threading.Event()
while tasks() <= before and thread.is_alive():
    wait.wait(0.001)
if not thread.is_alive():
    sys.exit("the computation ended before its worker threads ran")
if ending == "ctrl-c":  # it comes while the main thread waits for the computing one
    threading.Thread(target=os.kill, args=(os.getpid(), signal.SIGINT)).start()
    while thread.is_alive():
        thread.join(0.05)
"""


@pytest.mark.parametrize("job", ["compute", "grid"])
@pytest.mark.parametrize("ending", ["exit", "ctrl-c"])
def test_exit_while_a_thread_computes(job, ending):
    done = subprocess.run([sys.executable, "-c", SCRIPT, job, ending, str(MODEL)],
                          capture_output=True, text=True, timeout=300, check=False)
    assert "the computation ended" not in done.stdout
    if ending == "exit":
        assert done.returncode == 0, done.stderr
        assert done.stderr == ""
    else:
        # An uncaught KeyboardInterrupt ends Python by SIGINT, after its traceback.
        assert done.returncode == -signal.SIGINT, done.stderr
        assert done.stderr.rstrip().endswith("KeyboardInterrupt"), done.stderr
