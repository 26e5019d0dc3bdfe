"""Model's reference system and functionals: the ellipsoid, the band of degrees, the tide
system, the zero-degree term, the geoid with its topography and the commission errors give
the command line's values bit for bit for the same options; requests neither can serve are
refused."""

import numpy as np
import pytest

import quendrill
from conftest import (assert_same_bits, gfc_text, read_csv, records, run, scattered_points,
                      synthetic_coefficients, table_text, write_points)


@pytest.fixture(scope="module")
def extra_models(tmp_path_factory):
    """A plain table of degree 30 with sigmas (1 % of each coefficient, at least 1e-12) and
    the heights of a topography (ICGEM product_type topography, metres from degree 0:
    a mean of -2000 m and 500 m / n per coefficient to degree 20)."""
    folder = tmp_path_factory.mktemp("reference")
    n, m, C, S = synthetic_coefficients(30, seed=30)
    sC = np.maximum(np.abs(C) * 0.01, 1e-12)
    sS = np.where(m == 0, 0.0, np.maximum(np.abs(S) * 0.01, 1e-12))
    sigmas = folder / "sigmas30.tab"
    sigmas.write_text("".join(f"{a} {b} {c!r} {s!r} {d!r} {e!r}\n"
                              for a, b, c, s, d, e in zip(n, m, C, S, sC, sS)))
    rng = np.random.default_rng(20)
    tn, tm = np.concatenate([np.stack(np.broadcast_arrays(k, np.arange(k + 1)))
                             for k in range(0, 21)], axis=1)
    amplitude = 500.0 / np.maximum(tn, 1)
    tC = rng.uniform(-1, 1, tn.size) * amplitude
    tC[0] = -2000.0
    tS = np.where(tm == 0, 0.0, rng.uniform(-1, 1, tn.size) * amplitude)
    topography = folder / "topo20.gfc"
    topography.write_text(
        "begin_of_head ====\nproduct_type topography\nmodelname TOPO\nmax_degree 20\n"
        "norm fully_normalized\nkey n m C S\nend_of_head ====\n" +
        records("gfc", tn, tm, tC, tS))
    unknown_tide = folder / "untold30.gfc"
    unknown_tide.write_text(gfc_text((n, m, C, S)).replace("tide_system tide_free\n", ""))
    return {"sigmas30": str(sigmas), "topo20": str(topography),
            "untold30": str(unknown_tide)}


# (model, Model options, command-line options, elements): each option of the reference
# system and some functionals beyond the nine, against `quendrill compute --format csv`.
CASES = {
    "GRS80": ("gfc360", {"ellipsoid": "GRS80"}, ["--ellipsoid", "GRS80"], None),
    "WGS84": ("gfc360", {"ellipsoid": "wgs84"}, ["--ellipsoid", "wgs84"], None),
    # Four numbers as a sequence: the same ellipsoid as the command line's text.
    "ellipsoid of numbers": (
        "gfc360", {"ellipsoid": (6378137, 1 / 298.257222101, 3.986005e14, 7.292115e-5)},
        ["--ellipsoid", "6378137,1/298.257222101,3.986005e14,7.292115e-5"], None),
    "band of degrees": ("gfc360", {"min_degree": 10, "max_degree": 200},
                        ["--min-degree", "10", "--max-degree", "200"], None),
    "zero tide": ("gfc360", {"tide_system": "zero_tide"}, ["--tide-system", "zero_tide"], None),
    "mean tide": ("gfc360", {"tide_system": "mean_tide"}, ["--tide-system", "mean_tide"], None),
    "zero-degree term": ("gfc360", {"zero_degree": True, "w0": 62636853.4},
                         ["--zero-degree", "--w0", "62636853.4"], None),
    "functionals": ("gfc360", {}, [],
                    ["gravity", "T_xy", "height_anomaly", "gravity_disturbance_up", "xi_helmert"]),
    "errors": ("sigmas30", {"gm": 3.986004415e14, "radius": 6378136.3, "errors": True},
               ["--gm", "3.986004415e14", "--radius", "6378136.3", "--errors"],
               ["gravity_anomaly_sa", "xi"]),
    "geoid": ("gfc360", {"topography": "topo20"}, ["--topography", "topo20"],
              ["geoid", "height_anomaly"]),
    "geoid of another density": ("gfc360", {"topography": "topo20", "density": 2200},
                                 ["--topography", "topo20", "--density", "2200"], ["geoid"]),
    "anomalies": ("gfc360", {}, [], ["gravity_anomaly_cl", "gravity_anomaly"]),
    "declared tide system": ("untold30", {"model_tide_system": "tide_free",
                                          "tide_system": "mean_tide"},
                             ["--model-tide-system", "tide_free", "--tide-system", "mean_tide"],
                             ["gravity", "height_anomaly_ell", "T_zz"]),
    "residual field": ("gfc360", {"residual": True}, ["--residual"],
                       ["gravity_disturbance", "height_anomaly_ell"]),
    "difference of two models": ("gfc360", {"subtract": "gfc400"}, ["--subtract", "gfc400"],
                                 ["gravity_disturbance", "height_anomaly_ell"]),
    "mass of a smoothed difference": ("gfc360", {"subtract": "gfc400", "gauss": 300},
                                      ["--subtract", "gfc400", "--gauss", "300"],
                                      ["equivalent_water_height", "surface_mass_density"]),
    "NGA's EGM96 reference": ("gfc360", {"reference": "nga-egm96"},
                              ["--reference", "nga-egm96"], ["height_anomaly_ell"]),
}


@pytest.mark.parametrize("case", CASES.keys())
def test_reference_options_give_the_command_lines_values(case, models, extra_models, program,
                                                         tmp_path):
    files = {**models, **extra_models}
    key, options, cli, elements = CASES[case]
    options = {k: files.get(v, v) if isinstance(v, str) else v for k, v in options.items()}
    cli = [files.get(a, a) for a in cli]
    lat, lon, h = scattered_points(100, seed=11)
    write_points(tmp_path / "points.txt", lat, lon, h)
    if elements:
        cli += ["--elements", ",".join(elements)]
    status, err = run(program, "compute", "-m", files[key], "-p", str(tmp_path / "points.txt"),
                      "-o", str(tmp_path / "out.csv"), "--format", "csv", "--quiet", *cli)
    assert status == 0, err
    expected = read_csv(tmp_path / "out.csv")

    result = quendrill.Model(files[key], **options).compute(lat, lon, h, elements=elements)
    assert list(result) == [name for name in expected if name not in ("lon", "lat", "h")]
    for name, values in result.items():
        assert_same_bits(values, expected[name])


def test_the_model_tells_the_reference_system_of_its_results(models):
    model = quendrill.Model(models["gfc360"], ellipsoid="GRS80", tide_system="zero_tide",
                            min_degree=3)
    assert model.tide_system == "zero_tide"
    assert model.info()["tide_system"] == "tide_free"  # what the file states
    assert model.ellipsoid["name"] == "GRS80"
    reference = model.reference
    assert reference["degrees"] == "3..360"
    assert reference["tide_system"].startswith("zero_tide (converted from the model's tide_free")
    ds = model.grid("0/10/0/10", "5", elements="zeta")
    for key, text in reference.items():
        assert ds.attrs[key] == text


def cli_message(program, *args):
    status, err = run(program, *args)
    assert status != 0
    return err.splitlines()[0].removeprefix("quendrill: ")


# (model, Model options, command-line options): options that do not fit the model, refused
# with the command line's message.
REFUSED = {
    "tide of a model that states none": ("untold30", {"tide_system": "zero_tide"},
                                         ["--tide-system", "zero_tide"]),
    "errors of a model without sigmas": ("gfc360", {"errors": True}, ["--errors"]),
    "lowest degree above the model's": ("gfc30gz", {"min_degree": 31}, ["--min-degree", "31"]),
    "lowest above highest degree": ("gfc360", {"min_degree": 50, "max_degree": 40},
                                    ["--min-degree", "50", "--max-degree", "40"]),
    "zero-degree term left out": ("gfc360", {"zero_degree": True, "min_degree": 2},
                                  ["--zero-degree", "--min-degree", "2"]),
    "topography that is a gravity field": ("gfc360", {"topography": "gfc30gz"},
                                           ["--topography", "gfc30gz", "--elements", "geoid"]),
    "declared tide system against the stated one": ("gfc360", {"model_tide_system": "zero_tide"},
                                                    ["--model-tide-system", "zero_tide"]),
    "tide conversion of a residual field": ("gfc360", {"residual": True,
                                                       "tide_system": "zero_tide"},
                                            ["--residual", "--tide-system", "zero_tide"]),
    "another ellipsoid than the reference's": ("gfc360", {"reference": "nga-egm96",
                                                          "ellipsoid": "GRS80"},
                                               ["--reference", "nga-egm96", "--ellipsoid",
                                                "GRS80"]),
}


@pytest.mark.parametrize("case", REFUSED.keys())
def test_options_that_do_not_fit_get_the_command_lines_message(case, models, extra_models,
                                                               program, tmp_path):
    files = {**models, **extra_models}
    key, options, cli = REFUSED[case]
    options = {k: files.get(v, v) if isinstance(v, str) else v for k, v in options.items()}
    cli = [files.get(a, a) for a in cli]
    write_points(tmp_path / "p.txt", [40.0], [116.0], [0.0])
    expected = cli_message(program, "compute", "-m", files[key], "-p", str(tmp_path / "p.txt"),
                           *cli)
    with pytest.raises(ValueError) as raised:
        quendrill.Model(files[key], **options)
    assert str(raised.value) == expected


# (Model options, request, words of the message): what a model read without the means for
# an element refuses when it is asked for.
MISSING = {
    "geoid without topography": ({}, {"elements": "geoid"}, "topography="),
    "an error without errors=True": ({"gm": 3.986004415e14, "radius": 6378136.3},
                                     {"elements": "xi_error"}, "errors=True"),
    "exact engine with the zero-degree term": ({"zero_degree": True}, {"engine": "exact"},
                                               "zero-degree"),
    "exact engine beyond the nine": ({}, {"engine": "exact", "elements": "gravity"},
                                     "not gravity"),
    "gravity of a residual field": ({"residual": True}, {"elements": "gravity"},
                                    "gravity is no element of a residual"),
    "water height of a full field": ({}, {"elements": "equivalent_water_height"},
                                     "equivalent_water_height is the mass of a change"),
}


@pytest.mark.parametrize("case", MISSING.keys())
def test_elements_the_model_cannot_give_are_refused(case, models, extra_models):
    options, request, words = MISSING[case]
    path = extra_models["sigmas30"] if "gm" in options else models["gfc360"]
    with pytest.raises(ValueError, match=words):
        quendrill.Model(path, **options).compute(40, 116, 0, **request)


def test_the_geoid_of_a_grid_lies_on_the_ellipsoid(models, extra_models):
    model = quendrill.Model(models["gfc360"], topography=extra_models["topo20"])
    with pytest.raises(ValueError, match="height=0"):
        model.grid("0/10/0/10", "5", elements="geoid", height=100.0)
    ds = model.grid("0/10/0/10", "5", elements="geoid")
    # On the ellipsoid the grid and the points agree (the same series, to rounding).
    lat, lon = np.meshgrid(ds["lat"].values, ds["lon"].values, indexing="ij")
    points = model.compute(lat, lon, 0.0, elements="geoid")["geoid"]
    np.testing.assert_allclose(ds["geoid"].values, points, rtol=0, atol=1e-9)
