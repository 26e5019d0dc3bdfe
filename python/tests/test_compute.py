"""Model.compute: the command line's values bit for bit, broadcasting and shapes, inputs of
any layout and dtype, points that cannot be computed, element and engine choices, threads."""

import numpy as np
import pytest

import quendrill
from conftest import assert_same_bits, read_csv, run, scattered_points, write_points

# (model, Model options, command-line options, compute options): the exact and the fast
# engine at degree 360, a lowered degree, and degree 400 where "auto" means fast.
CLI_CASES = {
    "exact-360": ("gfc360", {}, [], {}),
    "fast-360": ("gfc360", {}, ["--engine", "fast"], {"engine": "fast"}),
    "exact-native-360": ("native360", {}, [], {"engine": "exact"}),
    "exact-degree-200": ("gfc360", {"max_degree": 200}, ["--max-degree", "200"], {}),
    "auto-fast-400": ("gfc400", {}, [], {}),
}


@pytest.mark.parametrize("case", CLI_CASES.keys())
def test_values_are_the_command_lines_csv_values(case, models, program, tmp_path):
    model, model_options, cli_options, compute_options = CLI_CASES[case]
    lat, lon, h = scattered_points(300, seed=7)
    write_points(tmp_path / "points.txt", lat, lon, h)
    status, err = run(program, "compute", "-m", models[model], "-p", str(tmp_path / "points.txt"),
                      "-o", str(tmp_path / "out.csv"), "--format", "csv", "--quiet", *cli_options)
    assert status == 0, err
    expected = read_csv(tmp_path / "out.csv")

    result = quendrill.Model(models[model], **model_options).compute(lat, lon, h,
                                                                     **compute_options)
    assert list(result) == list(quendrill.DEFAULT_ELEMENTS)
    for name, values in result.items():
        assert_same_bits(values, expected[name])


def test_points_that_cannot_be_computed_are_nan_and_leave_the_others_as_the_command_line(
        models, program, tmp_path):
    # The command line passes over these records; the exact engine's reuse of Legendre
    # functions along a parallel must continue across them as it does there.
    lat, lon, h = scattered_points(60, seed=8)
    bad = {5: (90.5, 0.0, 0.0), 6: (-91.0, 10.0, 0.0), 50: (np.nan, 20.0, 0.0),
           51: (47.25, np.inf, 250.0), 52: (47.25, 30.0, np.nan)}
    for i, (b, l, hh) in bad.items():
        lat[i], lon[i], h[i] = b, l, hh
    write_points(tmp_path / "points.txt", lat, lon, h)
    status, err = run(program, "compute", "-m", models["gfc360"], "-p",
                      str(tmp_path / "points.txt"), "-o", str(tmp_path / "out.csv"), "--format",
                      "csv", "--quiet")
    assert status == 0, err
    expected = read_csv(tmp_path / "out.csv")

    result = quendrill.Model(models["gfc360"]).compute(lat, lon, h)
    good = np.ones(lat.size, dtype=bool)
    good[list(bad)] = False
    for name, values in result.items():
        assert np.isnan(values[~good]).all()
        assert_same_bits(values[good], expected[name])


@pytest.fixture(scope="module")
def model(models):
    return quendrill.Model(models["gfc360"])


def flat_values(model, lat, lon, h, **options):
    """The values of the points listed one by one, as reference for broadcast shapes."""
    return model.compute(np.ravel(lat), np.ravel(lon), np.ravel(h), **options)


# (lat, lon, h, shape of the result)
SHAPES = {
    "scalars": (40.0, 116.0, 0.0, ()),
    "lists": ([40, 39.91], [116, 116.39], [0, 43.5], (2,)),
    "column-row-scalar": (np.array([[10.0], [20.0], [30.0]]), np.array([[0.0, 90.0, 180.0, 270.0]]),
                          100.0, (3, 4)),
    "row-column-1d-h": (np.array([[-45.0, 45.0]]), np.array([[5.0], [6.0], [7.0]]),
                        np.array([0.0, 1000.0]), (3, 2)),
    "empty-1d": (np.zeros(0), 10.0, 0.0, (0,)),
    "empty-2d": (np.zeros((2, 0)), np.zeros((2, 0)), 0.0, (2, 0)),
}


@pytest.mark.parametrize("case", SHAPES.keys())
def test_inputs_broadcast_to_the_shape_of_the_result(case, model):
    lat, lon, h, shape = SHAPES[case]
    result = model.compute(lat, lon, h)
    b_lat, b_lon, b_h = np.broadcast_arrays(*(np.asarray(x, dtype=float) for x in (lat, lon, h)))
    expected = flat_values(model, b_lat, b_lon, b_h)
    for name, values in result.items():
        assert np.shape(values) == shape
        assert_same_bits(np.ravel(values), expected[name])
    if shape == ():
        assert all(isinstance(v, np.float64) for v in result.values())


def test_height_defaults_to_zero(model):
    assert_same_bits(model.compute(40, 116)["T_zz"], model.compute(40, 116, 0.0)["T_zz"])


def test_shapes_that_do_not_broadcast_are_refused(model):
    with pytest.raises(ValueError):
        model.compute(np.zeros(3), np.zeros(4))


# Layouts and dtypes of the same points: strided views, a transposed (Fortran-ordered)
# array, float32 and integer inputs, read-only arrays.
def layouts():
    rng = np.random.default_rng(3)
    lat = rng.uniform(-89, 89, (6, 8))
    lon = rng.uniform(0, 360, (6, 8))
    wide_lat = np.zeros((6, 16))
    wide_lat[:, ::2] = lat
    frozen = lon.copy()
    frozen.flags.writeable = False
    return {
        "strided": (lat, lon, wide_lat[:, ::2], lon),
        "transposed": (lat, lon, np.asfortranarray(lat.T).T, lon),
        "reversed": (lat, lon, lat[::-1, ::-1].copy()[::-1, ::-1], lon),
        "read-only": (lat, lon, lat, frozen),
        "float32": (lat.astype(np.float32).astype(np.float64), lon, lat.astype(np.float32), lon),
        "integers": (np.round(lat), lon, np.round(lat).astype(np.int32), lon),
    }


@pytest.mark.parametrize("case", layouts().keys())
def test_any_layout_and_real_dtype_gives_the_values_of_contiguous_doubles(case, model):
    ref_lat, ref_lon, lat, lon = layouts()[case]
    expected = model.compute(np.ascontiguousarray(ref_lat), np.ascontiguousarray(ref_lon), 5.0)
    result = model.compute(lat, lon, 5.0)
    for name in expected:
        assert_same_bits(result[name], expected[name])


def test_a_selection_of_elements_gives_their_values_in_its_order(model):
    lat, lon, h = scattered_points(50, seed=9)
    everything = model.compute(lat, lon, h)
    chosen = model.compute(lat, lon, h, elements=["T_zz", "zeta", "2"])
    assert list(chosen) == ["T_zz", "height_anomaly_ell", "gravity_anomaly_sa"]
    for name, values in chosen.items():
        assert_same_bits(values, everything[name])
    assert list(model.compute(lat, lon, h, elements="xi,eta")) == ["xi", "eta"]
    assert list(model.compute(lat, lon, h, elements=4)) == ["xi"]


BAD_ELEMENTS = {
    "unknown name": (["height_anomaly_ell", "geoid_bogus"], "geoid_bogus"),
    "twice": (["xi", "xi"], "xi"),
    "empty list": ([], "no element"),
}


@pytest.mark.parametrize("case", BAD_ELEMENTS.keys())
def test_bad_element_lists_are_refused_naming_the_fault(case, model):
    elements, word = BAD_ELEMENTS[case]
    with pytest.raises(ValueError, match=word):
        model.compute(40, 116, 0, elements=elements)


def test_an_unknown_element_gets_the_message_of_the_command_line(model, program, models):
    status, err = run(program, "grid", "-m", models["gfc360"], "-R0/1/0/1", "-I1",
                      "--elements", "geoid_bogus")
    assert status == 2
    message = err.splitlines()[0].removeprefix("quendrill: ")
    with pytest.raises(ValueError) as raised:
        model.compute(40, 116, 0, elements="geoid_bogus")
    assert str(raised.value) == message


ENGINE_ERRORS = {
    "unknown engine": ("gfc360", {"engine": "quick"}, "quick"),
    "exact above 360": ("gfc400", {"engine": "exact"}, "360"),
    "negative threads": ("gfc360", {"threads": -1}, "threads"),
}


@pytest.mark.parametrize("case", ENGINE_ERRORS.keys())
def test_engine_requests_that_cannot_be_served_are_refused(case, models):
    model, options, word = ENGINE_ERRORS[case]
    with pytest.raises(ValueError, match=word):
        quendrill.Model(models[model]).compute(40, 116, 0, **options)


def test_exact_above_360_gets_the_command_lines_reason(models, program, tmp_path):
    write_points(tmp_path / "p.txt", [40.0], [116.0], [0.0])
    status, err = run(program, "compute", "-m", models["gfc400"], "-p", str(tmp_path / "p.txt"),
                      "--engine", "exact")
    assert status == 2
    with pytest.raises(ValueError) as raised:
        quendrill.Model(models["gfc400"]).compute(40, 116, 0, engine="exact")
    # The same sentence; the remedy names the keyword arguments instead of the options.
    assert err.splitlines()[0].removeprefix("quendrill: ").split(" (")[0] == \
        str(raised.value).split(" (")[0]


@pytest.mark.parametrize("engine", ["exact", "fast"])
def test_thread_counts_give_identical_bits(engine, model):
    lat, lon, h = scattered_points(400, seed=10)
    one = model.compute(lat, lon, h, engine=engine, threads=1)
    for threads in (2, 3, 0):
        other = model.compute(lat, lon, h, engine=engine, threads=threads)
        for name in one:
            assert_same_bits(other[name], one[name])


@pytest.mark.parametrize("layout", ["contiguous", "strided"])
def test_float64_inputs_are_read_where_they_lie(layout, models):
    # numpy reports its buffers to tracemalloc: a copy of the inputs would add 3 n doubles
    # to the one array of n results.
    import tracemalloc
    model = quendrill.Model(models["gfc30gz"])
    n = 50_000
    rng = np.random.default_rng(4)
    points = rng.uniform(-80, 80, (3, 2 * n))
    lat, lon, h = (p[:n] if layout == "contiguous" else p[::2] for p in points)
    tracemalloc.start()
    try:
        model.compute(lat, lon, h, elements="zeta")
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert n * 8 <= peak < 2 * n * 8


def test_one_model_computes_in_several_python_threads_at_once(model):
    import concurrent.futures
    lat, lon, h = scattered_points(500, seed=11)
    alone = model.compute(lat, lon, h, threads=1)
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda _: model.compute(lat, lon, h, threads=1), range(3)))
    for result in results:
        for name in alone:
            assert_same_bits(result[name], alone[name])


# Element lists of other types: bytes would be read as their numbers ("unknown element 122").
@pytest.mark.parametrize("elements, message", [
    (b"zeta", r"^elements: names as str or numbers as int, not bytes b'zeta'$"),
    ([b"zeta"], r"^elements: names as str or numbers as int, not bytes b'zeta'$"),
    (["zeta", True], r"^elements: names as str or numbers as int, not bool True$"),
    (1.5, r"^elements: a name, a number or a list of them, not float 1\.5$"),
])
def test_element_lists_of_other_types_are_type_errors(elements, message, model):
    with pytest.raises(TypeError, match=message):
        model.compute(40, 116, 0, elements=elements)


def test_numpys_integers_are_element_numbers(model):
    assert list(model.compute(40, 116, 0, elements=[np.int64(1), "xi"])) == \
        ["height_anomaly_ell", "xi"]


# The command line's limits of --threads, before any thread is started.
@pytest.mark.parametrize("threads", [-1, 1025, 10**9])
@pytest.mark.parametrize("job", ["compute", "grid"])
def test_thread_counts_beyond_the_command_lines_are_refused(threads, job, model, program, models):
    status, err = run(program, "grid", "-m", models["gfc360"], "-R0/1/0/1", "-I1",
                      f"--threads={threads}")
    assert status == 2
    message = err.splitlines()[0].removeprefix("quendrill: --")
    with pytest.raises(ValueError) as raised:
        if job == "compute":
            model.compute(40, 116, 0, threads=threads)
        else:
            model.grid("0/1/0/1", 1, threads=threads)
    assert str(raised.value) == message


def test_results_beyond_the_machines_memory_are_refused_before_they_are_allocated(model):
    # 10^6 x 10^7 points broadcast from two small arrays: 80 TB of values of one element,
    # refused with a sentence of the module (ValueError), not numpy's MemoryError.
    lat, lon = np.zeros((10**6, 1)), np.zeros((1, 10**7))
    with pytest.raises(ValueError, match=r"^results at 1e\+13 points \(80 TB\) refused: more "
                                         r"than the .* of memory of this machine$"):
        model.compute(lat, lon, 0.0, elements="zeta")
