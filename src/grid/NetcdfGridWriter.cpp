#include "grid/NetcdfGridWriter.hpp"

#include <dlfcn.h>
#include <netcdf.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "core/Version.hpp"

namespace quendrill {

namespace {

// netCDF's functions. A program that links a netCDF library (quendrill-mpi the parallel
// one, the tests the serial one) uses that one; otherwise the serial library is opened when
// the first netCDF file is written: netCDF brings HDF5, curl and some forty libraries along,
// whose loading cost every start of the program about 20 ms although most commands write
// no netCDF file. Throws OutputError when the library cannot be opened.
struct NetcdfApi {
  decltype(&::nc_close) nc_close = nullptr;
  decltype(&::nc_create) nc_create = nullptr;
  decltype(&::nc_def_dim) nc_def_dim = nullptr;
  decltype(&::nc_def_var) nc_def_var = nullptr;
  decltype(&::nc_def_var_chunking) nc_def_var_chunking = nullptr;
  decltype(&::nc_def_var_deflate) nc_def_var_deflate = nullptr;
  decltype(&::nc_def_var_fill) nc_def_var_fill = nullptr;
  decltype(&::nc_enddef) nc_enddef = nullptr;
  decltype(&::nc_get_att_double) nc_get_att_double = nullptr;
  decltype(&::nc_get_att_int) nc_get_att_int = nullptr;
  decltype(&::nc_get_var_double) nc_get_var_double = nullptr;
  decltype(&::nc_inq_attlen) nc_inq_attlen = nullptr;
  decltype(&::nc_inq_dimlen) nc_inq_dimlen = nullptr;
  decltype(&::nc_inq_vardimid) nc_inq_vardimid = nullptr;
  decltype(&::nc_inq_varid) nc_inq_varid = nullptr;
  decltype(&::nc_inq_varndims) nc_inq_varndims = nullptr;
  decltype(&::nc_open) nc_open = nullptr;
  decltype(&::nc_put_att_double) nc_put_att_double = nullptr;
  decltype(&::nc_put_att_float) nc_put_att_float = nullptr;
  decltype(&::nc_put_att_int) nc_put_att_int = nullptr;
  decltype(&::nc_put_att_text) nc_put_att_text = nullptr;
  decltype(&::nc_put_var_double) nc_put_var_double = nullptr;
  decltype(&::nc_put_vara_double) nc_put_vara_double = nullptr;
  decltype(&::nc_redef) nc_redef = nullptr;
  decltype(&::nc_strerror) nc_strerror = nullptr;
  void* scope = RTLD_DEFAULT;  // where netCDF and its HDF5 are found
};

NetcdfApi load_netcdf() {
  NetcdfApi api;
  if (::dlsym(RTLD_DEFAULT, "nc_create") == nullptr) {
    api.scope = ::dlopen(QUENDRILL_NETCDF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (api.scope == nullptr) {
      const char* why = ::dlerror();
      throw OutputError(std::string("cannot use netCDF files: the netCDF library (") +
                        QUENDRILL_NETCDF_LIBRARY + ") cannot be loaded" +
                        (why != nullptr ? std::string(": ") + why : std::string()));
    }
  }
  const auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(api.scope, name));
    if (fn == nullptr)
      throw OutputError(std::string("cannot use netCDF files: the netCDF library (") +
                        QUENDRILL_NETCDF_LIBRARY + ") has no " + name);
  };
  bind(api.nc_close, "nc_close");
  bind(api.nc_create, "nc_create");
  bind(api.nc_def_dim, "nc_def_dim");
  bind(api.nc_def_var, "nc_def_var");
  bind(api.nc_def_var_chunking, "nc_def_var_chunking");
  bind(api.nc_def_var_deflate, "nc_def_var_deflate");
  bind(api.nc_def_var_fill, "nc_def_var_fill");
  bind(api.nc_enddef, "nc_enddef");
  bind(api.nc_get_att_double, "nc_get_att_double");
  bind(api.nc_get_att_int, "nc_get_att_int");
  bind(api.nc_get_var_double, "nc_get_var_double");
  bind(api.nc_inq_attlen, "nc_inq_attlen");
  bind(api.nc_inq_dimlen, "nc_inq_dimlen");
  bind(api.nc_inq_vardimid, "nc_inq_vardimid");
  bind(api.nc_inq_varid, "nc_inq_varid");
  bind(api.nc_inq_varndims, "nc_inq_varndims");
  bind(api.nc_open, "nc_open");
  bind(api.nc_put_att_double, "nc_put_att_double");
  bind(api.nc_put_att_float, "nc_put_att_float");
  bind(api.nc_put_att_int, "nc_put_att_int");
  bind(api.nc_put_att_text, "nc_put_att_text");
  bind(api.nc_put_var_double, "nc_put_var_double");
  bind(api.nc_put_vara_double, "nc_put_vara_double");
  bind(api.nc_redef, "nc_redef");
  bind(api.nc_strerror, "nc_strerror");
  return api;
}

// Loaded once (a static whose initialisation throws is tried again at the next call, so a
// failure is told again at the next attempt).
const NetcdfApi& netcdf() {
  static const NetcdfApi api = load_netcdf();
  return api;
}

void put_text(int ncid, int varid, const char* name, std::string_view value, int& status) {
  if (status == NC_NOERR)
    status = netcdf().nc_put_att_text(ncid, varid, name, value.size(), value.data());
}

void put_double(int ncid, int varid, const char* name, std::span<const double> value, int& status) {
  if (status == NC_NOERR)
    status = netcdf().nc_put_att_double(ncid, varid, name, NC_DOUBLE, value.size(), value.data());
}

void put_int(int ncid, int varid, const char* name, int value, int& status) {
  if (status == NC_NOERR) status = netcdf().nc_put_att_int(ncid, varid, name, NC_INT, 1, &value);
}

std::string format_number(double v, int digits = 15) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// A write that failed for want of room or by a limit, told by the system's reason rather
// than by the library's ("NetCDF: HDF error"); nullptr for any other failure.
const char* system_reason(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EROFS:
      return std::strerror(errnum);
    default:
      return nullptr;
  }
}

// HDF5 (1.10) closes the files still open at exit, and crashes on one whose writing and
// closing have failed (a full disk, a file-size limit) after netCDF has let it go. Every
// file this program completes is closed by nc_close, so HDF5's exit handler is not needed:
// it is turned off before netCDF first starts HDF5. The function is looked up in the HDF5
// library netCDF itself uses; without one (netCDF built without HDF5) nothing is done.
void no_hdf5_exit_handler() {
  static const bool done = [] {
    using Fn = int (*)();
    if (const auto fn = reinterpret_cast<Fn>(::dlsym(netcdf().scope, "H5dont_atexit"))) fn();
    return true;
  }();
  (void)done;
}

// One coordinate axis of a grid file: the first of `names` that is a variable of one
// dimension, its values and its actual_range (when it has one).
struct Axis {
  std::string name;
  std::vector<double> values;
  double range[2] = {0, 0};
  bool has_range = false;
};

Axis read_axis(int ncid, const std::string& path, std::initializer_list<const char*> names,
               const char* what) {
  const NetcdfApi& nc = netcdf();
  for (const char* name : names) {
    int var = 0, ndims = 0, dim = 0;
    std::size_t n = 0;
    if (nc.nc_inq_varid(ncid, name, &var) != NC_NOERR) continue;
    if (nc.nc_inq_varndims(ncid, var, &ndims) != NC_NOERR || ndims != 1) continue;
    if (nc.nc_inq_vardimid(ncid, var, &dim) != NC_NOERR ||
        nc.nc_inq_dimlen(ncid, dim, &n) != NC_NOERR)
      continue;
    Axis axis;
    axis.name = name;
    if (n < 2 || n > 10000000)
      throw InputError(path, std::string("the grid's ") + what + " axis (" + name + ") has " +
                                 std::to_string(n) +
                                 " nodes: not a grid whose spacing -R can take");
    axis.values.resize(n);
    const int st = nc.nc_get_var_double(ncid, var, axis.values.data());
    if (st != NC_NOERR)
      throw InputError(path, std::string("cannot read ") + name + ": " + nc.nc_strerror(st));
    std::size_t len = 0;
    axis.has_range = nc.nc_inq_attlen(ncid, var, "actual_range", &len) == NC_NOERR && len == 2 &&
                     nc.nc_get_att_double(ncid, var, "actual_range", axis.range) == NC_NOERR;
    return axis;
  }
  throw InputError(path, std::string("no ") + what + " coordinate variable (" + *names.begin() +
                             ", x): not a geographic grid");
}

// The increment of regularly spaced `values` (positive), and their least and greatest.
double axis_increment(const Axis& axis, const std::string& path, double& lo, double& hi) {
  const std::vector<double>& v = axis.values;
  const double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (!(std::fabs((v[i] - v[i - 1]) - step) <= 1e-6 * std::fabs(step)) || step == 0)
      throw InputError(path, "the values of " + axis.name + " are not evenly spaced (at " +
                                 format_number(v[i]) + "): not a grid whose spacing -R can take");
  }
  lo = std::min(v.front(), v.back());
  hi = std::max(v.front(), v.back());
  return std::fabs(step);
}

}  // namespace

std::string geographic_crs_wkt(const Ellipsoid& E) {
  const std::string name = "normal ellipsoid (GM " + format_number(E.GM) + " m3/s2, a " +
                           format_number(E.a) + " m, J2 " + format_number(E.J2) + ")";
  return "GEOGCS[\"geodetic latitude and longitude on the " + name + "\",DATUM[\"" + name +
         "\",SPHEROID[\"" + name + "\"," + format_number(E.a, 17) + "," +
         format_number(1 / E.f, 17) +
         "]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],"
         "AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST]]";
}

NetcdfGridWriter::NetcdfGridWriter(const std::string& path, const GridGeometry& grid,
                                   std::vector<Element> elements, RowLayout layout,
                                   const GridMetadata& meta, NetcdfStorage storage,
                                   NetcdfSharing* sharing)
    : path_(path),
      sharing_(sharing),
      nx_(grid.nx()),
      storage_(storage),
      elements_(std::move(elements)),
      layout_(std::move(layout)) {
  if (path == "-") throw OutputError("a netCDF grid cannot be written to standard output");
  netcdf();  // before any file is made
  const bool leads = sharing_ == nullptr || sharing_->leads();
  std::string temp;
  if (leads) {
    file_ = std::make_unique<AtomicFile>(path);
    if (!file_->is_open()) throw OutputError(file_->failure());
    temp = file_->write_by_name();
    if (temp.empty()) {
      throw OutputError("cannot write " + path +
                        ": a netCDF grid needs a regular file, not a device or a pipe");
    }
  }
  no_hdf5_exit_handler();
  errno = 0;
  if (sharing_ != nullptr) {
    temp = sharing_->share_name(temp);
    check(sharing_->create(temp, NC_CLOBBER | NC_NETCDF4, &ncid_), "create");
  } else {
    check(netcdf().nc_create(temp.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid_), "create");
  }

  const int ny = grid.ny();
  int lat_dim = 0, lon_dim = 0, lat_var = 0, lon_var = 0;
  check(netcdf().nc_def_dim(ncid_, "lat", static_cast<std::size_t>(ny), &lat_dim), "define lat");
  check(netcdf().nc_def_dim(ncid_, "lon", static_cast<std::size_t>(nx_), &lon_dim), "define lon");
  check(netcdf().nc_def_var(ncid_, "lat", NC_DOUBLE, 1, &lat_dim, &lat_var), "define lat");
  check(netcdf().nc_def_var(ncid_, "lon", NC_DOUBLE, 1, &lon_dim, &lon_var), "define lon");
  int st = NC_NOERR;
  const GridRegion& R = grid.region();
  // The coordinates' actual_range spans the cells: the nodes at the edges for gridline
  // registration, the cell edges (the region) for pixel registration.
  const double lat_range[2] = {grid.pixel() ? R.S : grid.lat(0),
                               grid.pixel() ? R.N : grid.lat(ny - 1)};
  const double lon_range[2] = {grid.pixel() ? R.W : grid.lon(0),
                               grid.pixel() ? R.E : grid.lon(nx_ - 1)};
  put_text(ncid_, lat_var, "long_name", "latitude", st);
  put_text(ncid_, lat_var, "standard_name", "latitude", st);
  put_text(ncid_, lat_var, "units", "degrees_north", st);
  put_text(ncid_, lat_var, "axis", "Y", st);
  put_double(ncid_, lat_var, "actual_range", lat_range, st);
  put_text(ncid_, lon_var, "long_name", "longitude", st);
  put_text(ncid_, lon_var, "standard_name", "longitude", st);
  put_text(ncid_, lon_var, "units", "degrees_east", st);
  put_text(ncid_, lon_var, "axis", "X", st);
  put_double(ncid_, lon_var, "actual_range", lon_range, st);
  check(st, "write the coordinates' attributes");

  // The coordinate system: geodetic latitude and longitude on the normal ellipsoid (CF
  // 1.8, section 5.6 and appendix F, latitude_longitude).
  const Ellipsoid& E = meta.ellipsoid;
  int crs_var = 0;
  check(netcdf().nc_def_var(ncid_, "crs", NC_INT, 0, nullptr, &crs_var), "define crs");
  const double a = E.a, inverse_flattening = 1 / E.f, prime_meridian = 0;
  put_text(ncid_, crs_var, "grid_mapping_name", "latitude_longitude", st);
  put_double(ncid_, crs_var, "semi_major_axis", std::span(&a, 1), st);
  put_double(ncid_, crs_var, "inverse_flattening", std::span(&inverse_flattening, 1), st);
  put_double(ncid_, crs_var, "longitude_of_prime_meridian", std::span(&prime_meridian, 1), st);
  put_text(ncid_, crs_var, "crs_wkt", geographic_crs_wkt(E), st);
  check(st, "write the coordinate system");

  const int dims[2] = {lat_dim, lon_dim};
  // Chunks of block_rows rows and at most 8192 columns: 1 MiB of doubles, each written
  // whole by one flush().
  const std::size_t chunk[2] = {static_cast<std::size_t>(std::min(block_rows, ny)),
                                static_cast<std::size_t>(std::min(nx_, 8192))};
  for (const Element element : elements_) {
    const ElementInfo* e = &element_info(element);
    int var = 0;
    const std::string name(e->name);
    check(netcdf().nc_def_var(ncid_, name.c_str(), storage_.float32 ? NC_FLOAT : NC_DOUBLE, 2, dims,
                              &var),
          "define a variable");
    if (storage_.deflate) {
      check(netcdf().nc_def_var_chunking(ncid_, var, NC_CHUNKED, chunk), "define a variable");
      check(netcdf().nc_def_var_deflate(ncid_, var, 1, 1, 3), "define a variable");
    } else {
      // Contiguous: rows go straight to their place in the file.
      check(netcdf().nc_def_var_chunking(ncid_, var, NC_CONTIGUOUS, nullptr), "define a variable");
    }
    // Without fill values: every value is written once.
    check(netcdf().nc_def_var_fill(ncid_, var, NC_NOFILL, nullptr), "define a variable");
    put_text(ncid_, var, "long_name", e->long_name, st);
    put_text(ncid_, var, "units", e->unit->cf, st);
    put_text(ncid_, var, "grid_mapping", "crs", st);
    check(st, "write a variable's attributes");
    varids_.push_back(var);
  }

  const std::string title = meta.model + ", degree " + std::to_string(meta.max_degree) +
                            ", height " + format_number(meta.height) + " m";
  put_text(ncid_, NC_GLOBAL, "Conventions", "CF-1.8, COARDS", st);
  put_text(ncid_, NC_GLOBAL, "title", title, st);
  put_text(ncid_, NC_GLOBAL, "source",
           std::string(version_text()) + ", grid: spherical harmonic synthesis", st);
  put_text(ncid_, NC_GLOBAL, "history", meta.history, st);
  put_text(ncid_, NC_GLOBAL, "model", meta.model, st);
  if (!meta.model_name.empty()) put_text(ncid_, NC_GLOBAL, "modelname", meta.model_name, st);
  put_text(ncid_, NC_GLOBAL, "tide_system",
           meta.tide_system.empty() ? std::string("unknown") : meta.tide_system, st);
  if (!meta.epoch.empty()) put_text(ncid_, NC_GLOBAL, "epoch", meta.epoch, st);
  put_int(ncid_, NC_GLOBAL, "max_degree", meta.max_degree, st);
  put_text(ncid_, NC_GLOBAL, "normal_ellipsoid",
           "level ellipsoid: GM (m3 s-2), a (m), J2, omega (rad s-1), flattening, U0 (m2 s-2)", st);
  const double ell[6] = {E.GM, E.a, E.J2, E.omega, E.f, E.U0};
  put_double(ncid_, NC_GLOBAL, "normal_GM", std::span(ell, 1), st);
  put_double(ncid_, NC_GLOBAL, "normal_a", std::span(ell + 1, 1), st);
  put_double(ncid_, NC_GLOBAL, "normal_J2", std::span(ell + 2, 1), st);
  put_double(ncid_, NC_GLOBAL, "normal_omega", std::span(ell + 3, 1), st);
  put_double(ncid_, NC_GLOBAL, "normal_flattening", std::span(ell + 4, 1), st);
  put_double(ncid_, NC_GLOBAL, "normal_U0", std::span(ell + 5, 1), st);
  put_double(ncid_, NC_GLOBAL, "height", std::span(&meta.height, 1), st);
  put_text(ncid_, NC_GLOBAL, "height_reference", "ellipsoidal height above the normal ellipsoid",
           st);
  put_int(ncid_, NC_GLOBAL, "node_offset", grid.pixel() ? 1 : 0, st);
  for (const auto& [name, text] : meta.reference)
    put_text(ncid_, NC_GLOBAL, name.c_str(), text, st);
  check(st, "write the global attributes");
  check(netcdf().nc_enddef(ncid_), "write the header");

  std::vector<double> lat(static_cast<std::size_t>(ny)), lon(static_cast<std::size_t>(nx_));
  for (int j = 0; j < ny; ++j) lat[j] = grid.lat(j);
  for (int i = 0; i < nx_; ++i) lon[i] = grid.lon(i);
  if (leads) {
    check(netcdf().nc_put_var_double(ncid_, lat_var, lat.data()), "write lat");
    check(netcdf().nc_put_var_double(ncid_, lon_var, lon.data()), "write lon");
  }
  lo_.assign(elements_.size(), std::numeric_limits<double>::infinity());
  hi_.assign(elements_.size(), -std::numeric_limits<double>::infinity());
  // Row j of a block at j % block_rows, south to north as in the file.
  buffer_.assign(elements_.size(), std::vector<double>(static_cast<std::size_t>(block_rows) *
                                                       static_cast<std::size_t>(nx_)));
}

NetcdfGridWriter::~NetcdfGridWriter() { discard(); }

void NetcdfGridWriter::discard() {
  // A shared file is closed by all processes at once, which a failing one cannot wait for:
  // the job ends (quendrill-mpi) and the leader's temporary file goes with it.
  if (ncid_ >= 0 && sharing_ == nullptr) netcdf().nc_close(ncid_);
  ncid_ = -1;
  if (file_) file_->discard();
}

// Throws OutputError for a failed call of the library; the caller sets errno to 0 before
// calls that write, so that a full disk is told as such.
void NetcdfGridWriter::check(int status, const char* what) {
  if (status == NC_NOERR) return;
  const char* reason = system_reason(errno);
  const std::string message = reason != nullptr ? "cannot write " + path_ + ": " + reason
                                                : "cannot " + std::string(what) + " in " + path_ +
                                                      ": " + netcdf().nc_strerror(status);
  discard();
  throw OutputError(message);
}

void NetcdfGridWriter::write_row(int j, std::span<const double> values) {
  // Rows are gathered into blocks of adjacent rows, each written in one call per variable.
  if (buffered_ > 0 &&
      (j / block_rows != first_row_ / block_rows || (j != first_row_ - 1 && j != last_row_ + 1)))
    flush();
  if (buffered_ == 0) first_row_ = last_row_ = j;
  first_row_ = std::min(first_row_, j);
  last_row_ = std::max(last_row_, j);
  const std::size_t row = static_cast<std::size_t>(nx_);
  const std::size_t at = static_cast<std::size_t>(j % block_rows) * row;
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    const double* in = layout_.of(elements_[v], values).data();
    for (std::size_t i = 0; i < row; ++i) {
      if (in[i] < lo_[v]) lo_[v] = in[i];
      if (in[i] > hi_[v]) hi_[v] = in[i];
    }
    std::copy(in, in + row, buffer_[v].begin() + static_cast<std::ptrdiff_t>(at));
  }
  ++buffered_;
}

void NetcdfGridWriter::flush() {
  if (buffered_ == 0) return;
  const std::size_t start[2] = {static_cast<std::size_t>(first_row_), 0};
  const std::size_t count[2] = {static_cast<std::size_t>(buffered_), static_cast<std::size_t>(nx_)};
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    errno = 0;
    const double* rows =
        buffer_[v].data() + static_cast<std::size_t>(first_row_ % block_rows) * count[1];
    check(netcdf().nc_put_vara_double(ncid_, varids_[v], start, count, rows), "write rows");
  }
  buffered_ = 0;
}

void NetcdfGridWriter::finish() {
  flush();
  if (sharing_ != nullptr) sharing_->combine_ranges(lo_, hi_);
  check(netcdf().nc_redef(ncid_), "write the value ranges");
  int st = NC_NOERR;
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    if (!(lo_[v] <= hi_[v])) continue;  // no finite value
    if (storage_.float32) {
      // In the variable's type, as CF asks: the extremes rounded as the values were.
      const float range[2] = {static_cast<float>(lo_[v]), static_cast<float>(hi_[v])};
      if (st == NC_NOERR)
        st = netcdf().nc_put_att_float(ncid_, varids_[v], "actual_range", NC_FLOAT, 2, range);
    } else {
      const double range[2] = {lo_[v], hi_[v]};
      put_double(ncid_, varids_[v], "actual_range", range, st);
    }
  }
  check(st, "write the value ranges");
  errno = 0;
  check(netcdf().nc_enddef(ncid_), "write the value ranges");
  errno = 0;
  const int status = netcdf().nc_close(ncid_);
  ncid_ = -1;
  check(status, "complete the file");
  if (file_ && !file_->commit()) throw OutputError(file_->failure());
}

}  // namespace quendrill

namespace quendrill {

GridFileLayout read_netcdf_grid_layout(const std::string& path) {
  try {
    netcdf();
  } catch (const OutputError& e) {
    throw InputError(path, e.what());
  }
  const NetcdfApi& nc = netcdf();
  no_hdf5_exit_handler();
  int ncid = -1;
  const int st = nc.nc_open(path.c_str(), NC_NOWRITE, &ncid);
  if (st != NC_NOERR)
    throw InputError(path, std::string("not a netCDF grid: ") + nc.nc_strerror(st));
  struct Close {
    int id;
    ~Close() { netcdf().nc_close(id); }
  } close{ncid};
  const Axis x = read_axis(ncid, path, {"lon", "x", "longitude"}, "longitude");
  const Axis y = read_axis(ncid, path, {"lat", "y", "latitude"}, "latitude");
  GridFileLayout layout;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  layout.increment.dlon = axis_increment(x, path, x0, x1);
  layout.increment.dlat = axis_increment(y, path, y0, y1);
  // The registration as GMT records it (node_offset 1: pixel); without the attribute, from
  // the coordinates' actual_range, which for pixel registration spans the cells.
  int offset = 0;
  if (nc.nc_get_att_int(ncid, NC_GLOBAL, "node_offset", &offset) == NC_NOERR) {
    layout.pixel = offset == 1;
  } else if (x.has_range) {
    const double lo = std::min(x.range[0], x.range[1]);
    layout.pixel = std::fabs((x0 - lo) - layout.increment.dlon / 2) <= 1e-6 * layout.increment.dlon;
  }
  const double hx = layout.pixel ? layout.increment.dlon / 2 : 0;
  const double hy = layout.pixel ? layout.increment.dlat / 2 : 0;
  layout.region = {x0 - hx, x1 + hx, y0 - hy, y1 + hy};
  // The edges as the file states them, when they agree with the nodes.
  const auto take = [](double& edge, const Axis& a, bool low, double inc) {
    if (!a.has_range) return;
    const double stated = low ? std::min(a.range[0], a.range[1]) : std::max(a.range[0], a.range[1]);
    if (std::fabs(stated - edge) <= 1e-6 * inc) edge = stated;
  };
  take(layout.region.W, x, true, layout.increment.dlon);
  take(layout.region.E, x, false, layout.increment.dlon);
  take(layout.region.S, y, true, layout.increment.dlat);
  take(layout.region.N, y, false, layout.increment.dlat);
  return layout;
}

}  // namespace quendrill
