"""quendrill.Model: reading the formats, the description of a model, the options and the
errors with the command line's messages; the element table."""

import warnings

import numpy as np
import pytest

import quendrill
from conftest import GM, A, assert_same_bits, run


# (model, format, name, highest degree)
FORMATS = {
    "icgem": ("gfc360", "icgem1.0", "SYNTH", 360),
    "native": ("native360", "native", "synth360.txt", 360),
    "table": ("table30", "table", "synth30.tab", 30),
    "gzip": ("gfc30gz", "icgem1.0", "SYNTH", 30),
}


@pytest.mark.parametrize("case", FORMATS.keys())
def test_every_format_is_read_and_described(case, models):
    key, fmt, name, degree = FORMATS[case]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the plain table's note; tested below
        model = quendrill.Model(models[key])
    assert (model.format, model.name, model.max_degree) == (fmt, name, degree)
    assert (model.gm, model.radius) == (GM, A)  # as the files state, or assumed
    assert model.path == models[key]
    info = model.info()
    assert info["format"] == fmt and info["max_degree"] == degree
    assert info["gzip"] == (case == "gzip")
    assert info["degree_variances"].shape == (degree + 1,)
    assert info["ellipsoid"]["gm"] == GM and info["ellipsoid"]["a"] == A


def test_the_gzipped_model_gives_the_values_of_the_plain_one(models, tmp_path):
    plain = tmp_path / "synth30.gfc"
    import gzip
    plain.write_bytes(gzip.decompress(open(models["gfc30gz"], "rb").read()))
    a = quendrill.Model(models["gfc30gz"]).compute([10, 20], [30, 40])
    b = quendrill.Model(str(plain)).compute([10, 20], [30, 40])
    for name in a:
        assert_same_bits(a[name], b[name])


def test_info_tells_what_the_header_states(models):
    info = quendrill.Model(models["gfc360"]).info()
    assert info["tide_system"] == "tide_free"
    assert info["normalization"] == "fully_normalized"
    assert info["coefficients"] == sum(n + 1 for n in range(2, 361))
    assert info["c20"] == -4.84165371736e-4
    # c_2 = the sum of the squares of the degree-2 coefficients in the file.
    c = quendrill.Model(models["table30"], gm=GM, radius=A).info()["degree_variances"]
    assert c[0] == 0.0 and c[1] == 0.0 and c[2] > 4.84165371736e-4 ** 2


def test_max_degree_lowers_the_degree_summed(models):
    model = quendrill.Model(models["gfc360"], max_degree=120)
    assert model.max_degree == 120
    assert model.info()["max_degree"] == 360


def test_notes_of_the_reading_become_warnings(models):
    with pytest.warns(UserWarning, match="plain table states no GM or radius"):
        model = quendrill.Model(models["table30"])
    assert any("plain table" in note for note in model.notes)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quendrill.Model(models["table30"], gm=GM, radius=A)


def test_gm_and_radius_rescale_a_plain_table(models):
    same = quendrill.Model(models["table30"], gm=GM, radius=A).compute(30, 60)
    other = quendrill.Model(models["table30"], gm=GM * 1.001, radius=A).compute(30, 60)
    assert other["height_anomaly_ell"] != same["height_anomaly_ell"]


def cli_message(program, *args):
    """The first line of the command line's message, without the program's name."""
    status, err = run(program, *args)
    assert status != 0
    return err.splitlines()[0].removeprefix("quendrill: ")


def test_a_missing_file_is_a_file_not_found_error_with_the_command_lines_message(
        program, tmp_path):
    missing = str(tmp_path / "nowhere.gfc")
    with pytest.raises(FileNotFoundError) as raised:
        quendrill.Model(missing)
    assert str(raised.value) == cli_message(program, "info", "-m", missing)


def test_a_folder_is_an_os_error(tmp_path):
    with pytest.raises(IsADirectoryError, match="is a directory"):
        quendrill.Model(str(tmp_path))


def test_a_bad_record_is_a_value_error_naming_file_and_line(models, program):
    with pytest.raises(ValueError) as raised:
        quendrill.Model(models["bad"])
    message = str(raised.value)
    assert message == cli_message(program, "info", "-m", models["bad"])
    assert message.startswith(models["bad"] + ":14: ")


def test_a_path_like_is_accepted(models):
    import pathlib
    assert quendrill.Model(pathlib.Path(models["gfc30gz"])).max_degree == 30


# (model, options, command line): the options refused as the command line refuses them,
# with its messages.
OPTION_ERRORS = {
    "gm for icgem": ("gfc30gz", {"gm": 3.9e14}, ["info", "--gm", "390000000000000"]),
    "epoch for native": ("native360", {"epoch": "2020-01-01"}, ["info", "--epoch", "2020-01-01"]),
    "max_degree above the model's": ("gfc30gz", {"max_degree": 31},
                                     ["grid", "-R0/1/0/1", "-I1", "--max-degree", "31"]),
}


@pytest.mark.parametrize("case", OPTION_ERRORS.keys())
def test_options_that_do_not_fit_the_model_get_the_command_lines_message(case, models, program):
    key, options, (command, *cli) = OPTION_ERRORS[case]
    with pytest.raises(ValueError) as raised:
        quendrill.Model(models[key], **options)
    assert str(raised.value) == cli_message(program, command, "-m", models[key], *cli)


# (options, command line): values the command line's option definitions refuse, with its
# messages (the options are parsed by them).
BAD_OPTIONS = {
    "epoch not a date": ({"epoch": "2020-13-45"}, ["info", "--epoch=2020-13-45"]),
    "negative degree": ({"max_degree": -1}, ["grid", "-R0/1/0/1", "-I1", "--max-degree=-1"]),
    "gm zero": ({"gm": 0.0}, ["info", "--gm=0"]),
    "radius negative": ({"radius": -1.0}, ["info", "--radius=-1"]),
    "unknown ellipsoid": ({"ellipsoid": "GRS67-bogus"}, ["info", "--ellipsoid=GRS67-bogus"]),
    "ellipsoid of three numbers": ({"ellipsoid": "6378137,0.0033,3.986e14"},
                                   ["info", "--ellipsoid=6378137,0.0033,3.986e14"]),
    "ellipsoid of another body": ({"ellipsoid": (1e5, 0.00335, 3.986e14, 7.292115e-5)},
                                  ["info", "--ellipsoid=100000.0,0.00335,398600000000000.0,"
                                   "7.292115e-05"]),
    "w0 of no geoid": ({"zero_degree": True, "w0": 6.26e10},
                       ["grid", "-R0/1/0/1", "-I1", "--zero-degree", "--w0=62600000000"]),
    "negative lowest degree": ({"min_degree": -1},
                               ["grid", "-R0/1/0/1", "-I1", "--min-degree=-1"]),
    "unknown tide system": ({"tide_system": "free"},
                            ["grid", "-R0/1/0/1", "-I1", "--tide-system=free"]),
    "w0 without the zero-degree term": ({"w0": 62636853.4},
                                        ["grid", "-R0/1/0/1", "-I1", "--w0=62636853.4"]),
    "memory not a size": ({"max_memory": "lots"}, ["info", "--max-memory=lots"]),
}


@pytest.mark.parametrize("case", BAD_OPTIONS.keys())
def test_bad_option_values_get_the_command_lines_message(case, models, program):
    options, (command, *cli) = BAD_OPTIONS[case]
    with pytest.raises(ValueError) as raised:
        quendrill.Model(models["table30"], **options)
    assert str(raised.value) == cli_message(program, command, "-m", models["table30"], *cli)


def test_a_model_with_a_gap_is_refused_unless_gaps_are_allowed(models, program, tmp_path):
    gap = tmp_path / "gap30.tab"
    lines = open(models["table30"]).read().splitlines(keepends=True)
    del lines[10]  # one pair of degree 5
    gap.write_text("".join(lines))
    with pytest.raises(ValueError) as raised:
        quendrill.Model(str(gap), gm=GM, radius=A)
    assert str(raised.value) == cli_message(program, "info", "-m", str(gap), f"--gm={GM!r}",
                                            f"--radius={A!r}")
    with pytest.warns(UserWarning, match="read as 0"):
        model = quendrill.Model(str(gap), gm=GM, radius=A, allow_gaps=True)
    assert model.max_degree == 30


def test_epoch_accepts_a_date(models):
    import datetime
    with pytest.raises(ValueError, match="epoch applies to ICGEM models only"):
        quendrill.Model(models["native360"], epoch=datetime.date(2020, 1, 1))


def test_the_element_table_is_the_command_lines(program):
    import re
    import subprocess
    listed = subprocess.run([program, "elements", "--markdown"], capture_output=True, text=True,
                            check=True).stdout
    # Cells split at the bars that are not escaped (\|), then unescaped.
    rows = [re.split(r"(?<!\\)\|", line)[1:-1] for line in listed.splitlines()
            if line.startswith("| `")]
    table = [tuple(field.strip().strip("`").replace("\\|", "|") for field in row)
             for row in rows]
    elements = [e for e in quendrill.ELEMENTS if e.error_of is None]
    assert [(e.name, e.unit, e.long_name, e.definition) for e in elements] == \
        [row[:4] for row in table]
    # The commission errors, which the listing describes in a sentence: <name>_error in the
    # unit of <name>.
    by_name = {e.name: e for e in quendrill.ELEMENTS}
    errors = [e for e in quendrill.ELEMENTS if e.error_of is not None]
    assert errors and all(by_name[e.error_of].error_of is None for e in errors)
    assert all((e.name, e.unit) == (e.error_of + "_error", by_name[e.error_of].unit)
               for e in errors)


# Arguments the library would misread: a file name cut at a NUL character (the file before
# it exists), a string taken for True.
ARGUMENT_ERRORS = {
    "NUL in the path": ("\0.bak", {}, ValueError,
                        r"^path: a NUL character after '.*synth30\.tab'$"),
    "NUL in the topography": ("", {"topography": "topo.gfc\0"}, ValueError,
                              r"^topography: a NUL character after 'topo\.gfc'$"),
    "allow_gaps a string": ("", {"allow_gaps": "no"}, TypeError,
                            r"^allow_gaps: True or False, not str 'no'$"),
    "errors a number": ("", {"errors": 1}, TypeError, r"^errors: True or False, not int 1$"),
    "zero_degree None": ("", {"zero_degree": None}, TypeError, r"^zero_degree: True or False"),
    "residual a string": ("", {"residual": "False"}, TypeError, r"^residual: True or False"),
}


@pytest.mark.parametrize("case", ARGUMENT_ERRORS.keys())
def test_arguments_the_library_would_misread_are_refused(case, models):
    suffix, options, error, message = ARGUMENT_ERRORS[case]
    with pytest.raises(error, match=message):
        quendrill.Model(models["table30"] + suffix, gm=GM, radius=A, **options)


def test_flags_take_numpys_booleans(models):
    model = quendrill.Model(models["table30"], gm=GM, radius=A, zero_degree=np.bool_(True))
    assert model.reference["zero_degree_term"].startswith("included")
