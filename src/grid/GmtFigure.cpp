// The order of calls (each one verified on Debian 12, GMT 6.4, Ghostscript 10):
//   mkdtemp $TMPDIR/quendrill-gmt-XXXXXX; GMT_SESSIONDIR, GMT_USERDIR, GMT_TMPDIR = it
//   session 1: begin quendrill -C; figure map -; destroyed without `end`. A session that
//              starts modern mode keeps the classic A4 page and clips a tall map; a second
//              session finds modern mode with a large page.
//   session 2: GMT_Set_Default (the `set` module does not reach later modules of the same
//              API session), the modules, psconvert, end.
//   the environment restored, the folder removed.
#include "grid/GmtFigure.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gmt/gmt.h>
#include <gmt/gmt_version.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace quendrill {

namespace {

// GMT's flags belong to different enums; C++20 wants them combined as integers.
template <class E>
constexpr unsigned u(E e) {
  return static_cast<unsigned>(e);
}

// libgmt is opened when the first figure is drawn, not when the program starts: linking it
// brings GDAL, PROJ and some fifty other libraries whose start-up costs every run (the
// console dialogue, compute, info) about 0.15 s.
#define QUENDRILL_STR2(x) #x
#define QUENDRILL_STR(x) QUENDRILL_STR2(x)
constexpr const char* gmt_library = "libgmt.so." QUENDRILL_STR(GMT_MAJOR_VERSION);

struct GmtApi {
  decltype(&::GMT_Create_Session) Create_Session = nullptr;
  decltype(&::GMT_Destroy_Session) Destroy_Session = nullptr;
  decltype(&::GMT_Call_Module) Call_Module = nullptr;
  decltype(&::GMT_Set_Default) Set_Default = nullptr;
  decltype(&::GMT_Create_Data) Create_Data = nullptr;
  decltype(&::GMT_Destroy_Data) Destroy_Data = nullptr;
  decltype(&::GMT_Get_Index) Get_Index = nullptr;
  decltype(&::GMT_Open_VirtualFile) Open_VirtualFile = nullptr;
  decltype(&::GMT_Close_VirtualFile) Close_VirtualFile = nullptr;
};

template <class F>
void bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(library, name));
  if (f == nullptr) throw GmtError(std::string(gmt_library) + " lacks " + name);
}

// The functions of libgmt, opened once (and kept: GMT keeps some state until the end).
const GmtApi& gmt() {
  static const GmtApi api = [] {
    void* library = ::dlopen(gmt_library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
      throw GmtError(std::string("cannot load ") + gmt_library +
                     " (Debian package libgmt6): " + ::dlerror());
    GmtApi a;
    bind(library, "GMT_Create_Session", a.Create_Session);
    bind(library, "GMT_Destroy_Session", a.Destroy_Session);
    bind(library, "GMT_Call_Module", a.Call_Module);
    bind(library, "GMT_Set_Default", a.Set_Default);
    bind(library, "GMT_Create_Data", a.Create_Data);
    bind(library, "GMT_Destroy_Data", a.Destroy_Data);
    bind(library, "GMT_Get_Index", a.Get_Index);
    bind(library, "GMT_Open_VirtualFile", a.Open_VirtualFile);
    bind(library, "GMT_Close_VirtualFile", a.Close_VirtualFile);
    return a;
  }();
  return api;
}

// GMT's messages of the current figure: its print function has no user pointer.
std::string& gmt_log() {
  static std::string log;
  return log;
}

int collect_message(FILE*, const char* message) {
  gmt_log() += message;
  return 0;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string command_text(const std::string& module, const std::vector<std::string>& args) {
  std::string cmd = module;
  for (const std::string& a : args) cmd += " " + a;
  return cmd;
}

// Sends file descriptors 1 and 2 into a file while alive: psconvert runs Ghostscript through
// system(), and Ghostscript writes its errors to the inherited standard output, which may
// be carrying a grid.
class ChildOutputToFile {
 public:
  explicit ChildOutputToFile(const std::string& path) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~ChildOutputToFile() {
    if (saved_out_ >= 0) {
      ::dup2(saved_out_, 1);
      ::close(saved_out_);
    }
    if (saved_err_ >= 0) {
      ::dup2(saved_err_, 2);
      ::close(saved_err_);
    }
  }
  ChildOutputToFile(const ChildOutputToFile&) = delete;
  ChildOutputToFile& operator=(const ChildOutputToFile&) = delete;

 private:
  int saved_out_ = -1, saved_err_ = -1;
};

void* create_session() {
  void* api =
      gmt().Create_Session("quendrill", GMT_PAD_DEFAULT,
                           u(GMT_SESSION_EXTERNAL) | u(GMT_SESSION_NOEXIT), collect_message);
  if (api == nullptr) throw GmtError("cannot start a GMT session: " + gmt_log());
  return api;
}

void call_module(void* api, const std::string& module, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int status = argv.empty() ? gmt().Call_Module(api, module.c_str(), GMT_MODULE_CMD, nullptr)
                                  : gmt().Call_Module(api, module.c_str(),
                                                      static_cast<int>(argv.size()), argv.data());
  if (status != GMT_NOERROR)
    throw GmtError("GMT " + command_text(module, args) + " failed (status " +
                   std::to_string(status) + "): " + gmt_log());
}

}  // namespace

GmtFigure::GmtFigure() {
  gmt_log().clear();
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quendrill-gmt-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw GmtError("cannot create a temporary folder " + pattern + ": " + std::strerror(errno));
  folder_ = pattern;
  for (const char* name : {"GMT_SESSIONDIR", "GMT_USERDIR", "GMT_TMPDIR"}) {
    const char* old = std::getenv(name);
    saved_env_.emplace_back(name, old != nullptr ? old : "\1");
    ::setenv(name, folder_.c_str(), 1);
  }
  try {
    void* starter = create_session();
    try {
      call_module(starter, "begin", {"quendrill", "-C"});  // -C: no gmt.conf of the user
      call_module(starter, "figure", {"map", "-"});        // -: no automatic output at end
    } catch (...) {
      gmt().Destroy_Session(starter);
      throw;
    }
    gmt().Destroy_Session(starter);
    api_ = create_session();
  } catch (...) {
    release();
    throw;
  }
}

GmtFigure::~GmtFigure() { release(); }

void GmtFigure::release() {
  if (api_ != nullptr) {
    // `end` closes modern mode; after a failure the folder goes all the same.
    if (!failed_) gmt().Call_Module(api_, "end", GMT_MODULE_CMD, nullptr);
    gmt().Destroy_Session(api_);
    api_ = nullptr;
  }
  for (const auto& [name, value] : saved_env_) {
    if (value == "\1")
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  saved_env_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
}

void GmtFigure::set_defaults(const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [key, value] : pairs)
    if (gmt().Set_Default(api_, key.c_str(), value.c_str()) != GMT_NOERROR) {
      failed_ = true;
      throw GmtError("GMT_Set_Default " + key + " " + value + " failed: " + gmt_log());
    }
}

void GmtFigure::call(const std::string& module, std::vector<std::string> args) {
  failed_ = true;
  call_module(api_, module, std::move(args));
  failed_ = false;
}

void GmtFigure::call_with_grid(const std::string& module, const GmtGrid& g,
                               std::vector<std::string> args) {
  double wesn[4] = {g.west, g.east, g.south, g.north};
  const int cells_x = g.pixel ? g.nx : g.nx - 1;
  const int cells_y = g.pixel ? g.ny : g.ny - 1;
  if (cells_x < 1 || cells_y < 1) throw GmtError("a map needs at least 2 x 2 nodes");
  double inc[2] = {(g.east - g.west) / cells_x, (g.north - g.south) / cells_y};
  void* object = gmt().Create_Data(
      api_, GMT_IS_GRID, GMT_IS_SURFACE, u(GMT_CONTAINER_AND_DATA) | u(GMT_GRID_IS_GEO), nullptr,
      wesn, inc, g.pixel ? GMT_GRID_PIXEL_REG : GMT_GRID_NODE_REG, GMT_NOTSET, nullptr);
  if (object == nullptr) throw GmtError("GMT_Create_Data failed: " + gmt_log());
  failed_ = true;
  char name[GMT_VF_LEN] = {};
  bool open = false;
  try {
    auto* G = static_cast<GMT_GRID*>(object);
    GMT_GRID_HEADER* h = G->header;
    if (h->n_columns != static_cast<unsigned>(g.nx) || h->n_rows != static_cast<unsigned>(g.ny))
      throw GmtError("GMT made a grid of " + std::to_string(h->n_columns) + " x " +
                     std::to_string(h->n_rows) + " nodes for " + std::to_string(g.nx) + " x " +
                     std::to_string(g.ny));
    double zmin = std::numeric_limits<double>::infinity();
    double zmax = -zmin;
    for (int j = 0; j < g.ny; ++j) {
      const double* row = g.values + static_cast<std::ptrdiff_t>(j) * g.nx;
      const int r = g.ny - 1 - j;  // GMT's row 0 is the northern one
      for (int i = 0; i < g.nx; ++i) {
        G->data[gmt().Get_Index(api_, h, r, i)] = static_cast<gmt_grdfloat>(row[i]);
        if (std::isfinite(row[i])) {
          zmin = std::min(zmin, row[i]);
          zmax = std::max(zmax, row[i]);
        }
      }
    }
    h->z_min = zmin;
    h->z_max = zmax;
    if (gmt().Open_VirtualFile(api_, GMT_IS_GRID, GMT_IS_SURFACE, u(GMT_IN) | u(GMT_IS_REFERENCE),
                               object, name) != GMT_NOERROR)
      throw GmtError("GMT_Open_VirtualFile failed: " + gmt_log());
    open = true;
    args.insert(args.begin(), name);
    call_module(api_, module, std::move(args));
  } catch (...) {
    if (open) gmt().Close_VirtualFile(api_, name);
    gmt().Destroy_Data(api_, &object);
    throw;
  }
  gmt().Close_VirtualFile(api_, name);
  gmt().Destroy_Data(api_, &object);
  failed_ = false;
}

std::string GmtFigure::convert(bool png, int dpi) {
  const std::string prefix = folder_ + "/map";
  std::vector<std::string> args = {"-F" + prefix, png ? "-Tg" : "-Tf", "-A"};
  if (png) args.push_back("-E" + std::to_string(dpi));
  const std::string gs_log = folder_ + "/gs.log";
  try {
    ChildOutputToFile redirect(gs_log);
    call(std::string("psconvert"), args);
  } catch (const GmtError& e) {
    throw GmtError(e.what() + std::string(" Ghostscript: ") + read_text(gs_log));
  }
  return prefix + (png ? ".png" : ".pdf");
}

std::string gmt_text(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '@')
      out += "@@";
    else if (c == '+')
      out += "\\053";
    else if (c == '\\')
      out += "\\134";
    else
      out += c;
  }
  return out;
}

}  // namespace quendrill
