"""Gravity field elements from global spherical-harmonic models.

quendrill reads a gravity field model (native, ICGEM .gfc or plain n m C S tables, gzipped
or not) and computes the elements of its disturbing potential -- height anomaly, gravity
anomaly and disturbance, deflections of the vertical, disturbing gravity gradients -- with
the engines of the quendrill command line, bit for bit its values.

    >>> import quendrill
    >>> m = quendrill.Model("egm96.gfc")
    >>> r = m.compute([40, 39.91], [116, 116.39], [0, 43.5])
    >>> r["height_anomaly_ell"]                    # metres
    >>> ds = m.grid("g", "15m", elements="gravity_anomaly_sa")   # an xarray.Dataset

ELEMENTS is the element table (names, units, descriptions); the values of every element
are in the unit of its row. Errors carry the command line's messages: ValueError for a
request or a file content it rejects ("model.gfc:57: expected: gfc n m C S ..."),
FileNotFoundError and other OSErrors for a model file that cannot be read.
"""

import collections
import collections.abc
import datetime
import os
import warnings

import numpy as np

from . import _quendrill

__all__ = ["Model", "Element", "ELEMENTS", "DEFAULT_ELEMENTS"]

__version__ = _quendrill.version

Element = collections.namedtuple(
    "Element", ["name", "unit", "units", "long_name", "definition", "aliases", "error_of"])
Element.__doc__ = """One row of the element table.

name        the element's name: key of the results, --elements of the command line
unit        the unit of its values as the CSV headers write it ("mGal", "E")
units       the same as a UDUNITS string, as netCDF and xarray attributes carry it
long_name   a short description (the CF long_name)
definition  the quantity, its frame and sign
aliases     other names `elements=` accepts for it
error_of    for a commission error (<name>_error): the name of its element; else None
"""

ELEMENTS = tuple(
    Element(name, unit, units, long_name, definition, tuple(a for a in aliases.split(",") if a),
            error_of)
    for name, unit, units, long_name, definition, aliases, error_of
    in _quendrill.element_table())
"""The element table in its order: the rows of `quendrill elements` (the nine of the console
program, then the other functionals), then the commission errors of those that have one."""

DEFAULT_ELEMENTS = tuple(_quendrill.console_elements())
"""The names of the nine elements of the console program, computed by default."""

_BY_NAME = {e.name: e for e in ELEMENTS}


def _element_name(element):
    """A name (str) or a number of --elements (int) as text; a TypeError for anything else,
    bytes in particular (whose items are numbers)."""
    if isinstance(element, str):
        return element
    if isinstance(element, (int, np.integer)) and not isinstance(element, (bool, np.bool_)):
        return str(int(element))
    raise TypeError(f"elements: names as str or numbers as int, not {type(element).__name__} "
                    f"{element!r}")


def _element_list(elements):
    """The elements as the comma-separated list the library reads ("" for the default)."""
    if elements is None:
        return ""
    if isinstance(elements, (str, int, np.integer, bytes, bytearray)):
        return _element_name(elements)
    if not isinstance(elements, collections.abc.Iterable):
        raise TypeError(f"elements: a name, a number or a list of them, not "
                        f"{type(elements).__name__} {elements!r}")
    names = [_element_name(e) for e in elements]
    if not names:
        raise ValueError("elements: no element given")
    return ",".join(names)


def _flag(keyword, value):
    """A keyword that is True or False (a bool, numpy's too); a TypeError for anything else,
    so that "no" is not taken for True."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{keyword}: True or False, not {type(value).__name__} {value!r}")
    return bool(value)


def _date_text(epoch):
    if isinstance(epoch, datetime.datetime):
        epoch = epoch.date()
    if isinstance(epoch, datetime.date):
        return epoch.isoformat()
    return epoch


def _ellipsoid_text(ellipsoid):
    """--ellipsoid's text: a name, or "a,f,GM,omega" of four numbers."""
    if ellipsoid is None or isinstance(ellipsoid, str):
        return ellipsoid
    values = [float(x) for x in ellipsoid]
    if len(values) != 4:
        raise ValueError("ellipsoid: a name or four numbers a, f, GM, omega")
    return ",".join(repr(x) for x in values)


class Model:
    """A gravity field model, read once and reduced by the normal field.

    Model(path, *, ellipsoid=None, max_degree=None, min_degree=None, epoch=None,
          gm=None, radius=None, tide_system=None, zero_degree=False, w0=None,
          topography=None, errors=False, allow_gaps=False, max_memory=None,
          density=None, model_tide_system=None, residual=False, reference=None,
          subtract=None, gauss=None)

    path         model file in any format the command line reads (native, ICGEM .gfc,
                 GRACE GSM, plain n m C S table; gzip-compressed or not), recognised by
                 its content; or, as -m takes it, the name of a model in the data folders
                 ("egm96": `quendrill models` lists them)
    ellipsoid    the normal ellipsoid: "default" (the program's level ellipsoid,
                 GM = 3.986004415e14 m^3/s^2, a = 6378136.3 m; also None), "GRS80",
                 "WGS84", or four numbers a (m), f (a number or "1/x" in a string),
                 GM (m^3/s^2), omega (rad/s) as a sequence or the string "a,f,GM,omega"
    max_degree   sum the model to this degree only (at most its own); None: its own
    min_degree   leave out the degrees below this one (with max_degree: a band)
    epoch        "YYYY-MM-DD" or a datetime.date: evaluate the time-variable terms of an
                 ICGEM model at this date
    gm, radius   GM (m^3/s^2) and reference radius (m) of a plain table (default: its
                 coefficients are taken as referring to the normal ellipsoid's)
    tide_system  tide system of the results: "tide_free", "zero_tide" or "mean_tide"
                 (None: the model's, unconverted)
    zero_degree  add the zero-degree term: (GM_model - GM)/r to T and -(W0 - U0) to the
                 height anomalies, geoid and gravity anomalies
    w0           W0 of the zero-degree term, m^2/s^2 (default: U0 of the ellipsoid)
    topography   spherical harmonics of the topography's heights in metres (ICGEM
                 product_type topography), which the element geoid needs
    errors       keep the standard deviations of the coefficients: compute() and grid()
                 then add the commission error <name>_error of every element that has one
    allow_gaps   read coefficients missing below the model's degree as 0 (with a note)
                 instead of refusing the model
    max_memory   memory the model may claim, e.g. "8G" or "500M" (default: 3/4 of the
                 physical memory)
    density      density of the topography's masses for the geoid, kg/m^3 (default 2670)
    model_tide_system  the tide system of a model that states none (a plain table), so
                 that tide_system can convert it
    residual     the model is a residual or difference field: its coefficients are those
                 of T as they stand, no normal field is subtracted
    subtract     a model to subtract (a static mean field, another month): brought to this
                 model's GM, radius and tide system first; the difference is a residual
                 field
    gauss        smooth the field with a Gaussian filter of this half-value radius, km
                 (Jekeli 1981): every coefficient of degree n times W_n
    reference    a published reference system in one word: "nga-egm96" (WGS84 with the
                 zero-degree term of NGA's EGM96 geoid grids, W0 = 62636856.88 m^2/s^2)

    These are the options of the command line's compute (--ellipsoid, --max-degree,
    --min-degree, --epoch, --gm, --radius, --tide-system, --zero-degree, --w0,
    --topography, --errors, --allow-gaps, --max-memory, --density, --model-tide-system,
    --residual, --reference, --subtract, --gauss), parsed and checked by its own option
    definitions, so its messages (which name the options as the command line spells them)
    come back as they are. Notes of the reading (for example that the static terms of a time-variable model
    are used) are issued as warnings and kept in `notes`. Raises FileNotFoundError (or
    another OSError) for a file that cannot be read and ValueError for one that does not
    follow its format or an option that does not fit it. The flags (zero_degree, errors,
    allow_gaps, residual) take True or False, anything else is a TypeError; a text with a
    NUL character is a ValueError.

    The interpreter lock is released while the model is read and while it computes, so
    other Python threads run meanwhile; one Model may compute in several threads at once.
    When the interpreter exits, a computation still running in another (daemon) thread
    stops, and that thread never returns to Python.
    """

    def __init__(self, path, *, ellipsoid=None, max_degree=None, min_degree=None, epoch=None,
                 gm=None, radius=None, tide_system=None, zero_degree=False, w0=None,
                 topography=None, errors=False, allow_gaps=False, max_memory=None,
                 density=None, model_tide_system=None, residual=False, reference=None,
                 subtract=None, gauss=None):
        path = os.fspath(path)
        request = _quendrill.ModelRequest(path)
        request.ellipsoid = _ellipsoid_text(ellipsoid)
        request.max_degree = max_degree
        request.min_degree = min_degree
        request.epoch = _date_text(epoch)
        request.gm = gm
        request.radius = radius
        request.tide_system = tide_system
        request.zero_degree = _flag("zero_degree", zero_degree)
        request.w0 = w0
        request.topography = None if topography is None else os.fspath(topography)
        request.errors = _flag("errors", errors)
        request.allow_gaps = _flag("allow_gaps", allow_gaps)
        request.max_memory = max_memory
        request.density = density
        request.model_tide_system = model_tide_system
        request.residual = _flag("residual", residual)
        request.reference = reference
        request.subtract = None if subtract is None else os.fspath(subtract)
        request.gauss = gauss
        self._model = _quendrill.Model(request)
        for note in self._model.notes:
            warnings.warn(f"{path}: {note}", stacklevel=2)

    @property
    def name(self):
        """The model's name: modelname of an ICGEM header, else the file name."""
        return self._model.name

    @property
    def path(self):
        """The model file as given."""
        return self._model.path

    @property
    def format(self):
        """The format found: "native", "icgem1.0", "icgem2.0", "gsm" or "table"."""
        return self._model.format

    @property
    def gm(self):
        """GM of the model, m^3/s^2 (of its header, `gm=`, or the normal ellipsoid's)."""
        return self._model.gm

    @property
    def radius(self):
        """Reference radius of the model, m."""
        return self._model.radius

    @property
    def max_degree(self):
        """The highest degree summed."""
        return self._model.max_degree

    @property
    def tide_system(self):
        """The tide system of the results: the one the model's header states ("unknown"
        when it states none) unless tide_system= converted it."""
        return self._model.tide_system

    @property
    def reference(self):
        """The reference system of the results as the command line's CSV comments and
        netCDF attributes state it: a dict of degrees, ellipsoid, tide_system,
        zero_degree_term (and topography)."""
        return dict(self._model.reference)

    @property
    def ellipsoid(self):
        """The normal ellipsoid subtracted: dict of name, gm (m^3/s^2), a (m), j2,
        omega (rad/s), f and u0 (m^2/s^2)."""
        return self._model.ellipsoid

    @property
    def notes(self):
        """What the reading found worth telling (also issued as warnings)."""
        return list(self._model.notes)

    def info(self):
        """What the file holds, as `quendrill info` shows it: a dict of file, format, gzip,
        model (name), gm (m^3/s^2), radius (m), tide_system, normalization, max_degree (the
        file's own), degree (summed), coefficients (count), c20, time_variable_records,
        notes and degree_variances (numpy array of c_n = sum over m of C(n,m)^2 + S(n,m)^2,
        n = 0 ... the degree read, of the model as given)."""
        info = self._model.info()
        info["ellipsoid"] = self.ellipsoid
        return info

    def __repr__(self):
        return (f"quendrill.Model({self.path!r}: {self.name}, {self.format}, "
                f"degree {self.max_degree})")

    def compute(self, lat, lon, h=0.0, *, elements=None, engine="auto", threads=0):
        """The elements at points given by their geodetic coordinates.

        lat, lon, h   geodetic latitude (degrees), longitude (degrees, -180..180 or
                      0..360) and ellipsoidal height (metres): scalars, sequences or
                      numpy arrays of any shape that broadcast together, of any real
                      dtype (float64 arrays are read in place, strided or not)
        elements      names from ELEMENTS (a list, or one comma-separated string; the
                      aliases and the numbers 1..9 of --elements too, one number alone
                      as well); None: the nine of DEFAULT_ELEMENTS. The geoid needs a
                      model read with topography=; a model read with errors=True adds
                      <name>_error after the elements for each that has an error
        engine        "auto" (the command line's rule: the exact engine up to degree 360,
                      the fast engine above it, for elements the exact engine does not
                      compute and for the zero-degree term and the mean tide), "exact" or
                      "fast"
        threads       worker threads, 0 ... 1024; 0: all cores. The results do not
                      depend on it.

        Returns a dict from element name to a float64 numpy array of the broadcast
        shape (a numpy scalar for scalar inputs), values in the unit of the element's
        row in ELEMENTS, bit for bit the command line's values for the same points in
        the same (C) order. A point with a latitude beyond +-90 degrees or a coordinate
        that is NaN or infinite gets NaN in every element; it is left out of the
        computation as the command line passes over such a record, so the other points
        keep their values.
        Results that need more memory than this machine has (arrays broadcast from
        small ones can ask for that) are refused with a ValueError before they are
        allocated.

        The computation runs without the interpreter lock, in pieces of about 0.2 s;
        Ctrl-C (KeyboardInterrupt) stops it between two of them when it runs in the main
        thread (the one Python runs signal handlers in).
        """
        arrays = [np.asarray(x, dtype=np.float64) for x in (lat, lon, h)]
        lat, lon, h = np.broadcast_arrays(*arrays)
        values = self._model.compute(lat, lon, h, _element_list(elements), engine, threads)
        if lat.ndim == 0:
            return {name: v[()] for name, v in values.items()}
        return values

    def grid(self, region, increment, *, height=0.0, elements=None, registration="gridline",
             threads=0):
        """The elements on a geographic grid of one ellipsoidal height.

        region        "W/E/S/N" as the command line's -R reads it ("70/105/20/45",
                      "10:30W/9:30W/45N/45:30N", "g" = 0/360/-90/90, "d" =
                      -180/180/-90/90), or four numbers (west, east, south, north) in
                      degrees
        increment     as -I: "5m", "30s", "0.5/0.25" (degrees unless m or s follows), or a
                      number of degrees, or two (longitude, latitude)
        height        ellipsoidal height of every node, metres
        elements      as for compute(); None: the nine of DEFAULT_ELEMENTS
        registration  "gridline" (nodes on the region's edges) or "pixel" (at the centres
                      of the cells)
        threads       worker threads, 0 ... 1024; 0: all cores

        Returns an xarray.Dataset when xarray is installed: coordinates lat (south to
        north) and lon (degrees), one variable (lat, lon) per element with its units and
        long_name, attributes naming the model, its degree, the normal ellipsoid, the
        height and the reference system (`reference`) -- the variables and attributes of
        the command line's netCDF grid. The geoid and the classical anomaly lie on the
        ellipsoid: they need height=0. Without xarray, a dict of numpy arrays: "lat", "lon" and one
        (lat, lon) array per element. The values are bit for bit those of
        `quendrill grid`. A region that is not a whole number of increments has its east
        (north) edge moved down, with a warning, as the command line does. A grid whose
        values and computation need more memory than this machine has is refused with the
        command line's ValueError ("grid of 2.1e9 nodes (64801 x 32401, 151 GB of values)
        refused: ..."), before anything is allocated.
        """
        lat, lon, values, notes = self._model.grid(region, increment, float(height),
                                                   _element_list(elements), registration,
                                                   threads)
        for note in notes:
            warnings.warn(note, stacklevel=2)
        try:
            import xarray
        except ImportError:
            return {"lat": lat, "lon": lon, **values}
        return xarray.Dataset(
            data_vars={
                name: (("lat", "lon"), v, {"long_name": _BY_NAME[name].long_name,
                                           "units": _BY_NAME[name].units})
                for name, v in values.items()
            },
            coords={
                "lat": ("lat", lat, {"long_name": "latitude", "standard_name": "latitude",
                                     "units": "degrees_north"}),
                "lon": ("lon", lon, {"long_name": "longitude", "standard_name": "longitude",
                                     "units": "degrees_east"}),
            },
            attrs=self._grid_attributes(float(height), registration),
        )

    def _grid_attributes(self, height, registration):
        """The global attributes of the command line's netCDF grid."""
        e = self.ellipsoid
        model = os.path.basename(self.path)
        return {
            "Conventions": "CF-1.8, COARDS",
            "title": f"{model}, degree {self.max_degree}, height {height:.15g} m",
            "source": f"{_quendrill.version_text}, Python module: spherical harmonic synthesis",
            "model": model,
            "model_name": self.name,
            "max_degree": self.max_degree,
            "normal_ellipsoid": "level ellipsoid: GM (m3 s-2), a (m), J2, omega (rad s-1), "
                                "flattening, U0 (m2 s-2)",
            "normal_GM": e["gm"],
            "normal_a": e["a"],
            "normal_J2": e["j2"],
            "normal_omega": e["omega"],
            "normal_flattening": e["f"],
            "normal_U0": e["u0"],
            "height": height,
            "height_reference": "ellipsoidal height above the normal ellipsoid",
            "node_offset": 1 if registration == "pixel" else 0,
            **self.reference,
        }
