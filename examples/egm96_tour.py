"""A first look at quendrill from Python: EGM96 at three stations, then its gravity anomaly
on a global 15' grid, drawn with xarray and matplotlib.

    /usr/bin/python3 examples/egm96_tour.py [MODEL] [-o MAP.png]

MODEL defaults to the EGM96 file of the repository (data/egm96.gfc.gz). Run it after
scripts/run.sh has installed the module; the cells (# %%) also run one by one in an
editor that knows them.
"""

# %% Set-up
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt  # noqa: E402

import quendrill  # noqa: E402

repository = pathlib.Path(__file__).resolve().parents[1]
parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("model", nargs="?", default=str(repository / "data" / "egm96.gfc.gz"))
parser.add_argument("-o", "--output", default="egm96-gravity-anomaly.png")
args = parser.parse_args()

# %% The model: read once, reduced by the normal field
model = quendrill.Model(args.model)
print(model)
print(f"GM {model.gm} m^3/s^2, radius {model.radius} m, tide system {model.tide_system}")

# %% Three stations: geodetic latitude and longitude (degrees), ellipsoidal height (m)
stations = {
    "Beijing": (39.91, 116.39, 43.5),
    "Potsdam": (52.38, 13.07, 144.0),
    "Hartebeesthoek": (-25.89, 27.69, 1416.0),
}
lat, lon, h = zip(*stations.values())
values = model.compute(lat, lon, h)  # a dict: element name -> numpy array, one per station

units = {e.name: e.unit for e in quendrill.ELEMENTS}
print(f"{'element':<30}" + "".join(f"{name:>16}" for name in stations))
for name, v in values.items():
    print(f"{name + ' [' + units[name] + ']':<30}" + "".join(f"{x:16.4f}" for x in v))

# %% A global 15' grid: an xarray.Dataset with lat, lon and one variable per element
grid = model.grid("g", "15m", elements=["gravity_anomaly_sa", "height_anomaly_ell"])
print(grid)

# %% The gravity anomaly as a map
anomaly = grid["gravity_anomaly_sa"]
fig, ax = plt.subplots(figsize=(10, 5), layout="constrained")
anomaly.plot(ax=ax, cmap="RdBu_r", vmin=-100, vmax=100,
             cbar_kwargs={"label": f"{anomaly.long_name} [{anomaly.units}]", "shrink": 0.8})
ax.set_title(f"{model.name}, degree {model.max_degree}")
ax.set_aspect("equal")
fig.savefig(args.output, dpi=100)
print(f"map written to {args.output}")
