"""Fixtures of the module's tests: synthetic models written in the formats the program
reads, point files, and the command line run on them.

The module comes from PYTHONPATH (CTest points it at the build) or else from <repo>/build;
the program from QUENDRILL_PROGRAM or else <repo>/build/quendrill.
"""

import csv
import gzip
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
if not os.environ.get("PYTHONPATH") and (REPO / "build" / "python" / "quendrill").is_dir():
    sys.path.insert(0, str(REPO / "build" / "python"))

# The program's normal ellipsoid: GM (m^3/s^2), a (m).
GM = 3.986004415e14
A = 6378136.3


def synthetic_coefficients(N, seed):
    """A field to degree N with Kaula's spectrum, rms 1e-5/n^2 per coefficient (Kaula 1966,
    Theory of Satellite Geodesy, sec. 1.7), plus the Earth's C(2,0) so that the reduction by
    the normal field leaves a realistic disturbing potential. Rows (n, m, C, S) from (2,0),
    degree by degree; S(n,0) = 0."""
    rng = np.random.default_rng(seed)
    n, m = np.concatenate([np.stack(np.broadcast_arrays(k, np.arange(k + 1)))
                           for k in range(2, N + 1)], axis=1)
    rms = 1e-5 / n.astype(float) ** 2
    C = rng.uniform(-1, 1, n.size) * np.sqrt(3) * rms
    S = np.where(m == 0, 0.0, rng.uniform(-1, 1, n.size) * np.sqrt(3) * rms)
    C[0] = -4.84165371736e-4
    return n, m, C, S


def records(prefix, n, m, C, S):
    key = f"{prefix} " if prefix else ""
    return "".join(f"{key}{a} {b} {c!r} {s!r}\n" for a, b, c, s in zip(n, m, C, S))


def gfc_text(coefficients, GM_text="3.986004415e14", radius_text="6378136.3"):
    n = coefficients[0]
    return ("begin_of_head ====\nproduct_type gravity_field\nmodelname SYNTH\n"
            f"earth_gravity_constant {GM_text}\nradius {radius_text}\nmax_degree {n.max()}\n"
            "errors no\ntide_system tide_free\nnorm fully_normalized\nkey n m C S\n"
            "end_of_head ====\n" + records("gfc", *coefficients))


def native_text(coefficients):
    return "3.986004415 6378136.3\n" + records("", *coefficients)


def table_text(coefficients):
    return records("", *coefficients)


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("QUENDRILL_PROGRAM", str(REPO / "build" / "quendrill"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"the program {path} is missing: build it, or set QUENDRILL_PROGRAM")
    return path


@pytest.fixture(scope="session")
def models(tmp_path_factory):
    """Model files: the synthetic fields of degree 360 and 400 as ICGEM files, degree 360 as
    a native file, a gzipped ICGEM file and a plain table of degree 30, and a file with a
    bad record on line 14."""
    folder = tmp_path_factory.mktemp("models")
    c360 = synthetic_coefficients(360, seed=360)
    c400 = synthetic_coefficients(400, seed=400)
    c30 = tuple(x[: (31 * 32) // 2 - 3] for x in c360)
    files = {
        "gfc360": (folder / "synth360.gfc", gfc_text(c360)),
        "gfc400": (folder / "synth400.gfc", gfc_text(c400)),
        "native360": (folder / "synth360.txt", native_text(c360)),
        "table30": (folder / "synth30.tab", table_text(c30)),
        "bad": (folder / "bad.gfc", gfc_text(c30).replace("gfc 2 2 ", "gfc 2 two ")),
    }
    paths = {}
    for key, (path, text) in files.items():
        path.write_text(text)
        paths[key] = str(path)
    gz = folder / "synth30.gfc.gz"
    gz.write_bytes(gzip.compress(gfc_text(c30).encode()))
    paths["gfc30gz"] = str(gz)
    return paths


def scattered_points(count, seed):
    """Points uniform on the sphere, heights -100 ... 3000 m, then a parallel of 40 points
    of one latitude and height, the poles and longitudes 0 and 360."""
    rng = np.random.default_rng(seed)
    lat = np.degrees(np.arcsin(rng.uniform(-1, 1, count)))
    lon = rng.uniform(-180, 180, count)
    h = rng.uniform(-100, 3000, count)
    row_lon = np.linspace(-180, 175.5, 40)
    lat = np.concatenate([lat, np.full(40, 47.25), [90.0, -90.0, 12.5, 12.5]])
    lon = np.concatenate([lon, row_lon, [33.0, 0.0, 0.0, 360.0]])
    h = np.concatenate([h, np.full(40, 250.0), [0.0, 10.0, 0.0, 0.0]])
    return lat, lon, h


def write_points(path, lat, lon, h):
    """A point file of the command line, every number written so that it reads back to the
    same double (Python's repr is the shortest such decimal)."""
    with open(path, "w") as f:
        f.write("name lon lat h\n")
        for i, (b, l, hh) in enumerate(zip(lat, lon, h)):
            f.write(f"P{i} {l!r} {b!r} {hh!r}\n")


def read_csv(path):
    """The columns of a CSV result by element name (the header's name[unit] without the
    unit), as doubles: the CSV holds shortest round-trip decimals. The '#' lines before
    the header (model, reference system) are passed over."""
    with open(path, newline="") as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    names = [title.split("[")[0] for title in rows[0]]
    columns = {}
    for k, name in enumerate(names):
        if name == "name":
            continue
        columns[name] = np.array([float(r[k]) for r in rows[1:]])
    return columns


def run(program, *args):
    """Runs the program; returns (exit status, standard error)."""
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False)
    return done.returncode, done.stderr


def assert_same_bits(actual, expected):
    actual = np.ascontiguousarray(actual, dtype=np.float64)
    expected = np.ascontiguousarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape
    np.testing.assert_array_equal(actual.view(np.uint64), expected.view(np.uint64))
