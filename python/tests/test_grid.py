"""Model.grid: the command line's grid values bit for bit, the xarray Dataset and the dict
without xarray, regions and increments as strings or numbers, and refused requests."""

import subprocess
import sys

import numpy as np
import pytest

import quendrill
from conftest import assert_same_bits, run


def read_xyz(path):
    """The command line's xyz grid: (lon, lat, {element: values}) with the rows from north
    to south as it writes them; numbers read back exactly. The column titles are on the
    last of the '#' lines."""
    with open(path) as f:
        header = next(line for line in f if line.startswith("# lon["))
    names = [t.split("[")[0] for t in header.lstrip("#").split()]
    data = np.loadtxt(path, comments="#", ndmin=2)
    return {name: data[:, k] for k, name in enumerate(names)}


# (region, increment, grid options, command-line options)
GRIDS = {
    "global": ("g", "10", {}, []),
    "regional": ("70/105/20/45", "2.5/1.25", {"height": 1500.0},
                 ["--height", "1500"]),
    "pixel": ("-180/180/-90/90", "12", {"registration": "pixel"}, ["--pixel"]),
    "dateline": ("170/190/-10/10", "2", {"elements": ["eta", "T_yy"]},
                 ["--elements", "eta,T_yy"]),
}


@pytest.mark.parametrize("case", GRIDS.keys())
def test_grid_values_are_the_command_lines(case, models, program, tmp_path):
    region, increment, options, cli = GRIDS[case]
    out = tmp_path / "grid.xyz"
    status, err = run(program, "grid", "-m", models["gfc360"], f"-R{region}", f"-I{increment}",
                      "-o", str(out), *cli)
    assert status == 0, err
    expected = read_xyz(out)

    ds = quendrill.Model(models["gfc360"]).grid(region, increment, **options)
    # The command line writes rows from north to south, the Dataset holds them south to
    # north.
    ny, nx = ds.sizes["lat"], ds.sizes["lon"]
    assert_same_bits(np.tile(ds["lon"].values, ny), expected["lon"])
    assert_same_bits(np.repeat(ds["lat"].values[::-1], nx), expected["lat"])
    assert list(ds.data_vars) == [n for n in expected if n not in ("lon", "lat")]
    for name in ds.data_vars:
        assert_same_bits(ds[name].values[::-1].ravel(), expected[name])


def test_the_dataset_carries_units_names_and_the_model(models):
    model = quendrill.Model(models["gfc360"])
    ds = model.grid("0/20/0/10", "5", height=250, elements="T_zz,zeta")
    assert ds["T_zz"].dims == ("lat", "lon")
    assert ds["lat"].values.tolist() == [0.0, 5.0, 10.0]
    assert ds["lon"].attrs["units"] == "degrees_east"
    by_name = {e.name: e for e in quendrill.ELEMENTS}
    for name in ("T_zz", "height_anomaly_ell"):
        assert ds[name].attrs == {"long_name": by_name[name].long_name,
                                  "units": by_name[name].units}
    attrs = ds.attrs
    assert (attrs["model"], attrs["model_name"], attrs["max_degree"]) == \
        ("synth360.gfc", "SYNTH", 360)
    # The reference system as the netCDF grid states it.
    assert attrs["tide_system"] == "tide_free (the model's, unconverted)"
    assert attrs["ellipsoid"].startswith(model.ellipsoid["name"] + " (")
    assert attrs["degrees"] == "2..360"
    assert attrs["normal_GM"] == model.ellipsoid["gm"]
    assert attrs["height"] == 250.0
    assert attrs["node_offset"] == 0


def test_the_module_and_the_program_are_one_version(models, program):
    """The Dataset's source names the version the program prints (--version), commit and
    all; __version__ is its number."""
    printed = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    assert printed.startswith("quendrill " + quendrill.__version__)
    ds = quendrill.Model(models["gfc360"]).grid("0/20/0/10", "10", elements="zeta")
    assert ds.attrs["source"] == printed + ", Python module: spherical harmonic synthesis"


def test_without_xarray_the_grid_is_a_dict_of_arrays(models, monkeypatch):
    model = quendrill.Model(models["gfc360"])
    with_xarray = model.grid("0/20/0/10", "5", elements=["xi"])
    monkeypatch.setitem(sys.modules, "xarray", None)  # import xarray raises ImportError
    plain = model.grid("0/20/0/10", "5", elements=["xi"])
    assert list(plain) == ["lat", "lon", "xi"]
    assert plain["xi"].shape == (3, 5)
    assert_same_bits(plain["xi"], with_xarray["xi"].values)
    assert_same_bits(plain["lat"], with_xarray["lat"].values)


# Regions and increments as numbers give the grid of the same text.
SAME_GRIDS = {
    "region numbers": (("70/105/20/45", "5"), ((70, 105, 20, 45), "5")),
    "increment number": (("70/105/20/45", "0.5"), ("70/105/20/45", 0.5)),
    "increment pair": (("70/105/20/45", "1/0.5"), ("70/105/20/45", (1, 0.5))),
    "arc minutes": (("70/105/20/45", "30m"), ("70/105/20/45", 0.5)),
    "d region": (("d", "30"), ((-180, 180, -90, 90), 30)),
}


@pytest.mark.parametrize("case", SAME_GRIDS.keys())
def test_regions_and_increments_may_be_numbers(case, models):
    (r1, i1), (r2, i2) = SAME_GRIDS[case]
    model = quendrill.Model(models["gfc360"])
    a = model.grid(r1, i1, elements="zeta")
    b = model.grid(r2, i2, elements="zeta")
    assert_same_bits(a["lat"].values, b["lat"].values)
    assert_same_bits(a["lon"].values, b["lon"].values)
    assert_same_bits(a["height_anomaly_ell"].values, b["height_anomaly_ell"].values)


def test_a_region_that_is_not_whole_increments_is_cut_with_a_warning(models):
    with pytest.warns(UserWarning, match="east"):
        ds = quendrill.Model(models["gfc360"]).grid("0/10.5/0/10", "1", elements="zeta")
    assert ds["lon"].values[-1] == 10.0


# (region, increment, options, command-line arguments or None when the command line has no
# such option)
GRID_ERRORS = {
    "south above north": ("0/10/20/10", "1", {}, ["-R0/10/20/10", "-I1"]),
    "bad region text": ("0/10/abc", "1", {}, ["-R0/10/abc", "-I1"]),
    "zero increment": ("0/10/0/10", "0", {}, ["-R0/10/0/10", "-I0"]),
    "height": ("0/10/0/10", "1", {"height": 2e8},
               ["-R0/10/0/10", "-I1", "--height", "200000000"]),
    "three numbers": ((0, 10, 0), "1", {}, None),
    "registration": ("0/10/0/10", "1", {"registration": "cell"}, None),
}


@pytest.mark.parametrize("region, increment", [((0, 10, "a", 5), 1), ("0/10/0/10", None),
                                               (None, 1)])
def test_regions_and_increments_of_other_types_are_type_errors(region, increment, models):
    with pytest.raises(TypeError):
        quendrill.Model(models["gfc360"]).grid(region, increment)


@pytest.mark.parametrize("case", GRID_ERRORS.keys())
def test_bad_grid_requests_are_value_errors_with_the_command_lines_message(case, models,
                                                                          program):
    region, increment, options, cli = GRID_ERRORS[case]
    with pytest.raises(ValueError) as raised:
        quendrill.Model(models["gfc360"]).grid(region, increment, **options)
    if cli is not None:
        status, err = run(program, "grid", "-m", models["gfc360"], *cli)
        assert status == 2
        # The same sentence, naming the keyword argument where the command line names
        # its option.
        assert str(raised.value) == err.splitlines()[0].removeprefix("quendrill: ") \
            .replace("--height", "height")


def test_a_grid_beyond_the_machines_memory_is_refused_before_it_is_allocated(models):
    # One array of 1296001 x 648001 doubles: 6.72 TB. The command line's costing refuses
    # it with its own sentence (ValueError), not numpy's allocation (MemoryError).
    with pytest.raises(ValueError, match=r"^grid of 8\.4e11 nodes \(1296001 x 648001, 6\.72 TB "
                                         r"of values\) refused: computing it with \d+ threads? "
                                         r"needs 6\.72 TB of memory, more than the .* of this "
                                         r"machine$"):
        quendrill.Model(models["gfc360"]).grid("g", "1s", elements="zeta")
