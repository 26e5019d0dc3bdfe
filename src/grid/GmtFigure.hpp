// One figure drawn through the C API of the Generic Mapping Tools (GMT 6, libgmt; Wessel et
// al. 2019, G3 20:5556-5564) in modern mode, the way its Python interface drives it: module
// calls with their arguments as words, grids handed over in memory as virtual files, and
// psconvert (Ghostscript) for the PNG or PDF. Everything GMT writes goes into a private
// temporary folder that is removed afterwards; nothing is read from ~/.gmt or the working
// directory. GMT is not thread-safe and changes process-wide state (environment variables,
// for a moment the working directory): draw one figure at a time, with no other thread
// running.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quendrill {

struct GmtError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A geographic grid for GMT: nx columns west to east, ny rows south to north.
struct GmtGrid {
  double west = 0, east = 0, south = 0, north = 0;  // node extent (gridline) or cell edges (pixel)
  int nx = 0, ny = 0;
  bool pixel = false;
  const double* values = nullptr;  // nx*ny, row 0 south; NaN: no value
};

class GmtFigure {
 public:
  // Starts a GMT session in modern mode in a private folder. Throws GmtError.
  GmtFigure();
  ~GmtFigure();
  GmtFigure(const GmtFigure&) = delete;
  GmtFigure& operator=(const GmtFigure&) = delete;

  // GMT_Set_Default for each KEY, VALUE.
  void set_defaults(const std::vector<std::pair<std::string, std::string>>& pairs);
  // Runs a module; throws GmtError carrying GMT's messages when it fails.
  void call(const std::string& module, std::vector<std::string> args);
  // Runs a module whose first argument is `grid`, handed over as a virtual file.
  void call_with_grid(const std::string& module, const GmtGrid& grid,
                      std::vector<std::string> args);
  // Converts the figure (psconvert, cropped to what is drawn) into a PNG of `dpi` or a PDF
  // in the private folder and returns its path. Ghostscript's output goes into the error.
  std::string convert(bool png, int dpi);

 private:
  void release();

  std::string folder_;
  std::vector<std::pair<std::string, std::string>> saved_env_;  // name, old value ("\1" unset)
  void* api_ = nullptr;
  bool failed_ = false;  // a call failed: no `end`
};

// Text for GMT's -B+t, +s and +l: '@' (GMT's escape character) doubled, '+' (a modifier)
// and '\' written as PostScript octal escapes, which GMT passes through.
std::string gmt_text(const std::string& s);

}  // namespace quendrill
