// The compiled part of the Python package quendrill (_quendrill): numpy arrays in and
// out of PythonModel, the interpreter lock released while a model is read or computed,
// signals looked at between two pieces of work, and the library's errors as Python
// exceptions with the command line's messages:
//   UsageError                      ValueError
//   InputError, file missing        FileNotFoundError (an OSError)
//   InputError, file not readable   IsADirectoryError, PermissionError (OSErrors)
//   InputError, content             ValueError ("model.gfc:57: expected: gfc n m C S ...")
//   OutputError                     OSError
// The Python API, its defaults and its docstrings are in quendrill/__init__.py.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PythonModel.hpp"
#include "core/Elements.hpp"
#include "core/Errors.hpp"
#include "core/Version.hpp"
#include "engine/ThreadPool.hpp"
#include "grid/GridGeometry.hpp"

namespace py = pybind11;

namespace quendrill::python {

namespace {

// Thrown by a checkpoint when a signal handler raised a Python exception (KeyboardInterrupt
// for Ctrl-C); the exception stays set in the interpreter until the lock is back.
struct Interrupted {};
// Thrown by a checkpoint when the interpreter exits: the computation ends unfinished.
struct Exiting {};

// The threads that run the library's code without the interpreter lock, and the
// interpreter's exit. Once the interpreter finalizes, a thread that takes the lock is ended
// by unwinding its stack from inside the lock's acquisition (a noexcept destructor here):
// the process aborts. So a thread never takes the lock back once the exit has begun. The
// exit hook (atexit, which runs before the finalization) closes the gate: running
// computations stop at their next checkpoint, the hook waits until they have, and every
// thread that comes back from the library afterwards stays parked in it, holding no lock,
// until the process ends (as Python leaves its daemon threads; it has joined the others
// before the hooks run, unless a KeyboardInterrupt made it give up on them).
class ExitGate {
 public:
  // Called with the interpreter lock held.
  void close() {
    py::gil_scoped_release release;  // a thread coming back may hold mutex_, waiting for it
    std::unique_lock lock(mutex_);
    closing_ = true;
    computing_changed_.wait(lock, [&] { return computing_ == 0; });
  }

  bool closing() const { return closing_.load(std::memory_order_relaxed); }

  // Runs body() without the interpreter lock; `stoppable`: body stops at its checkpoints
  // once the gate closes, and the exit waits for it.
  template <class Body>
  void run(Body&& body, bool stoppable) {
    PyThreadState* const state = PyEval_SaveThread();
    {
      std::unique_lock lock(mutex_);
      if (closing_) park(lock);
      if (stoppable) ++computing_;
    }
    std::exception_ptr error;
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    if (stoppable && --computing_ == 0) computing_changed_.notify_all();
    if (closing_) park(lock);
    // With mutex_ held the gate cannot close before the lock is back: close() waits for
    // mutex_ without the lock.
    PyEval_RestoreThread(state);
    lock.unlock();
    if (error) std::rethrow_exception(error);
  }

 private:
  [[noreturn]] static void park(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }

  std::mutex mutex_;
  std::condition_variable computing_changed_;
  std::atomic<bool> closing_{false};
  int computing_ = 0;
};

ExitGate& exit_gate() {
  static ExitGate* const gate = new ExitGate;  // parked threads outlive static destructors
  return *gate;
}

// Whether this is the interpreter's main thread, the one its signal handlers run in.
bool in_main_thread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

// The checkpoint of a computation that runs without the interpreter lock: it stops the
// computation when the interpreter exits, and in the main thread, at most every 50 ms, it
// takes the lock and lets Python run its signal handlers (they run in no other thread, and
// the main thread cannot be computing while the interpreter finalizes).
class Checkpoints {
 public:
  Checkpoints() : main_thread_(in_main_thread()) {}

  void operator()() {
    if (exit_gate().closing()) throw Exiting{};
    if (!main_thread_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    py::gil_scoped_acquire lock;
    if (PyErr_CheckSignals() != 0) throw Interrupted{};
  }

 private:
  bool main_thread_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Runs body() without the interpreter lock; a signal's exception reaches Python.
template <class Body>
void without_lock(Body&& body, bool stoppable) {
  try {
    exit_gate().run(std::forward<Body>(body), stoppable);
  } catch (const Interrupted&) {
    throw py::error_already_set();
  }
}

[[noreturn]] void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// A model file that cannot be read is an OSError; one that can be read but does not
// follow its format a ValueError.
[[noreturn]] void raise_model_error(const std::string& path, const InputError& e) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) raise(PyExc_FileNotFoundError, e.what());
  if (fs::is_directory(st)) raise(PyExc_IsADirectoryError, e.what());
  if (::access(path.c_str(), R_OK) != 0) raise(PyExc_PermissionError, e.what());
  raise(PyExc_ValueError, e.what());
}

EngineChoice engine_choice(const std::string& name) {
  if (name == "auto") return EngineChoice::automatic;
  if (name == "exact") return EngineChoice::exact;
  if (name == "fast") return EngineChoice::fast;
  throw UsageError("engine: '" + name + "' is not auto, exact or fast");
}

// The command line's limits of --threads, and its message.
void check_threads(int threads) {
  if (threads < 0 || threads > max_threads)
    throw UsageError("threads: '" + std::to_string(threads) +
                     "' is not a number of threads (0 ... " + std::to_string(max_threads) + ")");
}

PointArrays point_arrays(const py::array& lat, const py::array& lon, const py::array& h) {
  const py::array* arrays[] = {&lat, &lon, &h};
  for (const py::array* a : arrays) {
    if (!a->dtype().is(py::dtype::of<double>()))
      throw py::type_error("coordinates must be float64 arrays");
    if (a->ndim() != lat.ndim() || !std::equal(a->shape(), a->shape() + a->ndim(), lat.shape()))
      throw py::value_error("coordinates must be broadcast to one shape");
  }
  PointArrays p;
  p.shape.assign(lat.shape(), lat.shape() + lat.ndim());
  p.lat = static_cast<const char*>(lat.data());
  p.lon = static_cast<const char*>(lon.data());
  p.h = static_cast<const char*>(h.data());
  p.lat_strides.assign(lat.strides(), lat.strides() + lat.ndim());
  p.lon_strides.assign(lon.strides(), lon.strides() + lon.ndim());
  p.h_strides.assign(h.strides(), h.strides() + h.ndim());
  return p;
}

// New C-ordered float64 arrays of `shape`, one per element, and their data.
std::vector<py::array_t<double>> output_arrays(const std::vector<py::ssize_t>& shape,
                                               std::size_t count, std::vector<double*>& data) {
  std::vector<py::array_t<double>> out;
  for (std::size_t k = 0; k < count; ++k) {
    out.emplace_back(shape);
    data.push_back(out.back().mutable_data());
  }
  return out;
}

// The arrays by the names of their elements, in the order of the list.
py::dict named(const std::vector<Element>& elements, std::vector<py::array_t<double>>& arrays) {
  py::dict d;
  for (std::size_t k = 0; k < elements.size(); ++k)
    d[py::str(std::string(element_name(elements[k])))] = std::move(arrays[k]);
  return d;
}

// The numbers of a sequence; a TypeError saying `what` for anything else.
std::vector<double> numbers(const py::handle& sequence, const char* what) {
  try {
    return sequence.cast<std::vector<double>>();
  } catch (const py::cast_error&) {
    throw py::type_error(what);
  }
}

GridRegion region_of(const py::handle& region) {
  if (py::isinstance<py::str>(region)) return parse_region(region.cast<std::string>());
  const auto v = numbers(region, "region: a string W/E/S/N or four numbers");
  if (v.size() != 4) throw UsageError("region: four numbers west, east, south, north");
  return {v[0], v[1], v[2], v[3]};
}

GridIncrement increment_of(const py::handle& increment) {
  if (py::isinstance<py::str>(increment)) return parse_increment(increment.cast<std::string>());
  if (py::isinstance<py::float_>(increment) || py::isinstance<py::int_>(increment)) {
    const double d = increment.cast<double>();
    return {d, d};
  }
  const auto v = numbers(increment, "increment: a string DLON[/DLAT], a number or two");
  if (v.size() != 2) throw UsageError("increment: one number, or two: longitude, latitude");
  return {v[0], v[1]};
}

py::dict describe(const Model& m) {
  const ModelDescription& d = m.description();
  py::dict info;
  info["file"] = d.path;
  info["format"] = d.format;
  info["gzip"] = d.gzip;
  info["model"] = d.name;
  info["gm"] = d.GM;
  info["radius"] = d.radius;
  info["tide_system"] = d.tide_system;
  info["normalization"] = d.normalization;
  info["max_degree"] = d.own_degree;
  info["degree"] = m.reduced().max_degree;
  info["coefficients"] = d.coefficients;
  info["c20"] = d.C20;
  info["time_variable_records"] = d.time_variable_records;
  info["notes"] = d.notes;
  info["degree_variances"] = py::array_t<double>(
      static_cast<py::ssize_t>(d.degree_variances.size()), d.degree_variances.data());
  return info;
}

py::dict describe_ellipsoid(const Ellipsoid& e) {
  py::dict d;
  d["name"] = e.name;
  d["gm"] = e.GM;
  d["a"] = e.a;
  d["j2"] = e.J2;
  d["omega"] = e.omega;
  d["f"] = e.f;
  d["u0"] = e.U0;
  return d;
}

}  // namespace

}  // namespace quendrill::python

PYBIND11_MODULE(_quendrill, module) {
  using namespace quendrill;
  using namespace quendrill::python;
  module.doc() = "The compiled part of quendrill; use the package quendrill.";
  module.attr("version") = std::string(version_number());
  module.attr("version_text") = std::string(version_text());
  // Before the interpreter finalizes, computations in other threads stop.
  py::module_::import("atexit").attr("register")(py::cpp_function([] { exit_gate().close(); }));

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const UsageError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const InputError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const OutputError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });

  module.def("element_table", [] {
    py::list rows;
    for (const ElementInfo& e : element_table()) {
      const py::object error_of = is_error_element(e.id)
                                      ? py::object(py::str(std::string(element_name(e.error_of))))
                                      : py::object(py::none());
      rows.append(py::make_tuple(std::string(e.name), std::string(e.unit->symbol),
                                 std::string(e.unit->cf), std::string(e.long_name),
                                 std::string(e.definition), std::string(e.aliases), error_of));
    }
    return rows;
  });
  module.def("console_elements", [] {
    py::list names;
    for (Element e : console_elements()) names.append(std::string(element_name(e)));
    return names;
  });

  py::class_<ModelRequest>(module, "ModelRequest")
      .def(py::init<const std::string&>(), py::arg("path"))
      .def_readwrite("ellipsoid", &ModelRequest::ellipsoid)
      .def_readwrite("max_degree", &ModelRequest::max_degree)
      .def_readwrite("min_degree", &ModelRequest::min_degree)
      .def_readwrite("epoch", &ModelRequest::epoch)
      .def_readwrite("gm", &ModelRequest::GM)
      .def_readwrite("radius", &ModelRequest::radius)
      .def_readwrite("tide_system", &ModelRequest::tide_system)
      .def_readwrite("zero_degree", &ModelRequest::zero_degree)
      .def_readwrite("w0", &ModelRequest::W0)
      .def_readwrite("topography", &ModelRequest::topography)
      .def_readwrite("errors", &ModelRequest::errors)
      .def_readwrite("allow_gaps", &ModelRequest::allow_gaps)
      .def_readwrite("max_memory", &ModelRequest::max_memory)
      .def_readwrite("density", &ModelRequest::density)
      .def_readwrite("model_tide_system", &ModelRequest::model_tide_system)
      .def_readwrite("residual", &ModelRequest::residual)
      .def_readwrite("subtract", &ModelRequest::subtract)
      .def_readwrite("gauss", &ModelRequest::gauss)
      .def_readwrite("reference", &ModelRequest::reference);

  py::class_<Model>(module, "Model")
      .def(py::init([](const ModelRequest& request) {
             try {
               std::unique_ptr<Model> model;
               // Reading has no checkpoints: the exit does not wait for it.
               without_lock([&] { model = std::make_unique<Model>(request); },
                            /*stoppable=*/false);
               return model;
             } catch (const InputError& e) {
               raise_model_error(request.path, e);
             }
           }),
           py::arg("request"))
      .def_property_readonly("name", [](const Model& m) { return m.description().name; })
      .def_property_readonly("path", [](const Model& m) { return m.description().path; })
      .def_property_readonly("format", [](const Model& m) { return m.description().format; })
      .def_property_readonly("gm", [](const Model& m) { return m.description().GM; })
      .def_property_readonly("radius", [](const Model& m) { return m.description().radius; })
      .def_property_readonly(
          "tide_system",
          [](const Model& m) { return std::string(tide_system_name(m.referenced().tide)); })
      .def_property_readonly("reference", [](const Model& m) { return m.referenced().description; })
      .def_property_readonly("max_degree", [](const Model& m) { return m.reduced().max_degree; })
      .def_property_readonly("notes", [](const Model& m) { return m.description().notes; })
      .def_property_readonly(
          "ellipsoid", [](const Model& m) { return describe_ellipsoid(m.reduced().ellipsoid); })
      .def("info", &describe)
      .def(
          "compute",
          [](const Model& m, const py::array& lat, const py::array& lon, const py::array& h,
             const std::string& elements, const std::string& engine, int threads) {
            const std::vector<Element> list = m.elements(elements);
            const EngineChoice choice = engine_choice(engine);
            check_threads(threads);
            const PointArrays points = point_arrays(lat, lon, h);
            check_point_memory(points.size(), list.size());
            std::vector<double*> data;
            auto out = output_arrays({points.shape.begin(), points.shape.end()}, list.size(), data);
            Checkpoints check;
            without_lock([&] { m.compute(points, data, list, choice, threads, [&] { check(); }); },
                         /*stoppable=*/true);
            return named(list, out);
          },
          py::arg("lat"), py::arg("lon"), py::arg("h"), py::arg("elements"), py::arg("engine"),
          py::arg("threads"))
      .def(
          "grid",
          [](const Model& m, const py::object& region, const py::object& increment, double height,
             const std::string& elements, const std::string& registration, int threads) {
            const std::vector<Element> list = m.elements(elements);
            check_threads(threads);
            if (registration != "gridline" && registration != "pixel")
              throw UsageError("registration: '" + registration + "' is not gridline or pixel");
            check_grid_height(height, list);
            std::vector<std::string> notes;
            const GridGeometry grid(region_of(region), increment_of(increment),
                                    registration == "pixel", &notes);
            m.check_grid_memory(grid, list.size(), threads);
            py::array_t<double> lat(grid.ny()), lon(grid.nx());
            for (int j = 0; j < grid.ny(); ++j) lat.mutable_at(j) = grid.lat(j);
            for (int i = 0; i < grid.nx(); ++i) lon.mutable_at(i) = grid.lon(i);
            std::vector<double*> data;
            auto out = output_arrays({grid.ny(), grid.nx()}, list.size(), data);
            Checkpoints check;
            without_lock([&] { m.grid(grid, height, data, list, threads, [&] { check(); }); },
                         /*stoppable=*/true);
            return py::make_tuple(lat, lon, named(list, out), notes);
          },
          py::arg("region"), py::arg("increment"), py::arg("height"), py::arg("elements"),
          py::arg("registration"), py::arg("threads"));
}
