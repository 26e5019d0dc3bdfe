#include "grid/NetcdfGridWriter.hpp"

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace quendrill {

namespace {

void put_text(int ncid, int varid, const char* name, std::string_view value, int& status) {
  if (status == NC_NOERR) status = nc_put_att_text(ncid, varid, name, value.size(), value.data());
}

void put_double(int ncid, int varid, const char* name, std::span<const double> value, int& status) {
  if (status == NC_NOERR)
    status = nc_put_att_double(ncid, varid, name, NC_DOUBLE, value.size(), value.data());
}

void put_int(int ncid, int varid, const char* name, int value, int& status) {
  if (status == NC_NOERR) status = nc_put_att_int(ncid, varid, name, NC_INT, 1, &value);
}

std::string format_number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

NetcdfGridWriter::NetcdfGridWriter(const std::string& path, const GridGeometry& grid,
                                   std::vector<Element> elements, RowLayout layout,
                                   const GridMetadata& meta)
    : path_(path),
      file_(path),
      nx_(grid.nx()),
      elements_(std::move(elements)),
      layout_(std::move(layout)) {
  if (path == "-") throw OutputError("a netCDF grid cannot be written to standard output");
  if (!file_.is_open()) throw OutputError("cannot create " + path + ": " + file_.error());
  check(nc_create(file_.write_by_name().c_str(), NC_CLOBBER | NC_NETCDF4, &ncid_), "create");

  const int ny = grid.ny();
  int lat_dim = 0, lon_dim = 0, lat_var = 0, lon_var = 0;
  check(nc_def_dim(ncid_, "lat", static_cast<std::size_t>(ny), &lat_dim), "define lat");
  check(nc_def_dim(ncid_, "lon", static_cast<std::size_t>(nx_), &lon_dim), "define lon");
  check(nc_def_var(ncid_, "lat", NC_DOUBLE, 1, &lat_dim, &lat_var), "define lat");
  check(nc_def_var(ncid_, "lon", NC_DOUBLE, 1, &lon_dim, &lon_var), "define lon");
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
  put_double(ncid_, lat_var, "actual_range", lat_range, st);
  put_text(ncid_, lon_var, "long_name", "longitude", st);
  put_text(ncid_, lon_var, "standard_name", "longitude", st);
  put_text(ncid_, lon_var, "units", "degrees_east", st);
  put_double(ncid_, lon_var, "actual_range", lon_range, st);
  check(st, "write the coordinates' attributes");

  const int dims[2] = {lat_dim, lon_dim};
  for (const Element element : elements_) {
    const ElementInfo* e = &element_info(element);
    int var = 0;
    const std::string name(e->name);
    check(nc_def_var(ncid_, name.c_str(), NC_DOUBLE, 2, dims, &var), "define a variable");
    // Contiguous and without fill values: rows go straight to their place in the file, and
    // every value is written once.
    check(nc_def_var_chunking(ncid_, var, NC_CONTIGUOUS, nullptr), "define a variable");
    check(nc_def_var_fill(ncid_, var, NC_NOFILL, nullptr), "define a variable");
    put_text(ncid_, var, "long_name", e->long_name, st);
    put_text(ncid_, var, "units", e->unit->cf, st);
    check(st, "write a variable's attributes");
    varids_.push_back(var);
  }

  const std::string title = meta.model + ", degree " + std::to_string(meta.max_degree) +
                            ", height " + format_number(meta.height) + " m";
  put_text(ncid_, NC_GLOBAL, "Conventions", "CF-1.8, COARDS", st);
  put_text(ncid_, NC_GLOBAL, "title", title, st);
  put_text(ncid_, NC_GLOBAL, "source", "quendrill grid: spherical harmonic synthesis", st);
  put_text(ncid_, NC_GLOBAL, "history", meta.history, st);
  put_text(ncid_, NC_GLOBAL, "model", meta.model, st);
  put_int(ncid_, NC_GLOBAL, "max_degree", meta.max_degree, st);
  put_text(ncid_, NC_GLOBAL, "normal_ellipsoid",
           "level ellipsoid: GM (m3 s-2), a (m), J2, omega (rad s-1), flattening, U0 (m2 s-2)", st);
  const Ellipsoid& E = meta.ellipsoid;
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
  check(nc_enddef(ncid_), "write the header");

  std::vector<double> lat(static_cast<std::size_t>(ny)), lon(static_cast<std::size_t>(nx_));
  for (int j = 0; j < ny; ++j) lat[j] = grid.lat(j);
  for (int i = 0; i < nx_; ++i) lon[i] = grid.lon(i);
  check(nc_put_var_double(ncid_, lat_var, lat.data()), "write lat");
  check(nc_put_var_double(ncid_, lon_var, lon.data()), "write lon");
  lo_.assign(elements_.size(), std::numeric_limits<double>::infinity());
  hi_.assign(elements_.size(), -std::numeric_limits<double>::infinity());
  buffer_.resize(elements_.size());
}

NetcdfGridWriter::~NetcdfGridWriter() { discard(); }

void NetcdfGridWriter::discard() {
  if (ncid_ >= 0) nc_close(ncid_);
  ncid_ = -1;
  file_.discard();
}

void NetcdfGridWriter::check(int status, const char* what) {
  if (status == NC_NOERR) return;
  const std::string message =
      "cannot " + std::string(what) + " in " + path_ + ": " + nc_strerror(status);
  discard();
  throw OutputError(message);
}

void NetcdfGridWriter::write_row(int j, std::span<const double> values) {
  // Rows are gathered into blocks of adjacent rows, each written in one call per variable.
  if (buffered_ > 0 && (buffered_ == buffer_rows || (j != first_row_ - 1 && j != last_row_ + 1)))
    flush();
  if (buffered_ == 0) first_row_ = last_row_ = j;
  const bool below = j < first_row_;
  first_row_ = std::min(first_row_, j);
  last_row_ = std::max(last_row_, j);
  const std::size_t row = static_cast<std::size_t>(nx_);
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    const double* in = layout_.of(elements_[v], values).data();
    for (std::size_t i = 0; i < row; ++i) {
      if (in[i] < lo_[v]) lo_[v] = in[i];
      if (in[i] > hi_[v]) hi_[v] = in[i];
    }
    std::vector<double>& b = buffer_[v];
    // The block is kept south to north, as in the file.
    if (below) {
      b.insert(b.begin(), in, in + row);
    } else {
      b.insert(b.end(), in, in + row);
    }
  }
  ++buffered_;
}

void NetcdfGridWriter::flush() {
  if (buffered_ == 0) return;
  const std::size_t start[2] = {static_cast<std::size_t>(first_row_), 0};
  const std::size_t count[2] = {static_cast<std::size_t>(buffered_), static_cast<std::size_t>(nx_)};
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    check(nc_put_vara_double(ncid_, varids_[v], start, count, buffer_[v].data()), "write rows");
    buffer_[v].clear();
  }
  buffered_ = 0;
}

void NetcdfGridWriter::finish() {
  flush();
  check(nc_redef(ncid_), "write the value ranges");
  int st = NC_NOERR;
  for (std::size_t v = 0; v < elements_.size(); ++v) {
    if (!(lo_[v] <= hi_[v])) continue;  // no finite value
    const double range[2] = {lo_[v], hi_[v]};
    put_double(ncid_, varids_[v], "actual_range", range, st);
  }
  check(st, "write the value ranges");
  check(nc_enddef(ncid_), "write the value ranges");
  const int status = nc_close(ncid_);
  ncid_ = -1;
  check(status, "complete the file");
  if (!file_.commit()) throw OutputError("cannot complete " + path_ + ": " + file_.error());
}

}  // namespace quendrill
