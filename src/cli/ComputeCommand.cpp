// quendrill compute: the gravity field elements at the points of a file, as text lines in
// the console program's format or as CSV.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/CommandLine.hpp"
#include "cli/CommandRuntime.hpp"
#include "cli/ModelLookup.hpp"
#include "cli/ModelOptions.hpp"
#include "cli/Progress.hpp"
#include "cli/ReferenceOptions.hpp"
#include "core/Errors.hpp"
#include "core/Version.hpp"
#include "engine/PointEngine.hpp"
#include "engine/PointPipeline.hpp"
#include "formats/ColumnPointReader.hpp"
#include "output/AtomicFile.hpp"
#include "output/CsvPointWriter.hpp"
#include "output/TextPointWriter.hpp"

namespace quendrill {

namespace {

struct ComputeOptions {
  ModelOptionValues model;
  std::string points;       // -p
  std::string points_file;  // the same, given without -p
  std::string output = "-";
  std::string format = "text";
  std::string columns;  // "": as the header names them, else name,lon,lat,h
  bool no_header = false;
  bool strict = false;
  int threads = 0;
  std::string engine = "auto";
  std::string elements;  // comma-separated names; "" = the console program's nine
  ReferenceOptionValues reference;
};

// Why the exact engine cannot serve a request, or "" when it can.
std::string exact_engine_refusal(const ReferencedModel& m) {
  for (const Element e : m.elements) {
    if (!exact_engine_computes(e)) {
      return "it computes the console program's nine elements, not " + std::string(element_name(e));
    }
  }
  if (m.model.zero_degree) return "it adds no zero-degree term (--zero-degree)";
  if (m.model.tide_direct) return "it adds no permanent tide (--tide-system mean_tide)";
  return "";
}

// Writes the header line before the first point: a run that computes no point writes
// nothing, also to standard output.
class HeaderFirst final : public PointWriter {
 public:
  HeaderFirst(AtomicFile& out, std::string header, PointWriter& points)
      : out_(out), header_(std::move(header)), points_(points) {}
  void write(const PointBatch& batch) override {
    if (!header_written_ && !out_.write(header_)) throw OutputError(out_.failure());
    header_written_ = true;
    points_.write(batch);
  }

 private:
  AtomicFile& out_;
  std::string header_;
  PointWriter& points_;
  bool header_written_ = false;
};

// Points per batch: about the same work per batch at every degree (a point costs O(N^2)
// when it has a latitude of its own), so the progress bar moves and rows of a grid still
// share a batch at degree 360. The results do not depend on it.
std::size_t batch_size_for(int N) {
  const double work = 16384.0 * 361 * 361;
  const double points = work / ((N + 1.0) * (N + 1.0));
  return static_cast<std::size_t>(std::clamp(points, 256.0, 16384.0));
}

// The point file of the options: -p, or a file named without it, else standard input.
std::string point_source(const ComputeOptions& o) {
  if (!o.points.empty() && !o.points_file.empty())
    throw UsageError("two point files: " + o.points + " (-p) and " + o.points_file + " (give one)");
  if (!o.points.empty()) return o.points;
  if (!o.points_file.empty()) return o.points_file;
  return "-";
}

void compute(const CLI::App& command, const ComputeOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  check_file_name(command, "--output", o.output, true);
  check_file_name(command, "--points", o.points, true);
  PointFileOptions point_options;
  if (!o.columns.empty()) {
    std::string error;
    point_options.columns = parse_point_columns(o.columns, error);
  }
  point_options.has_header = !o.no_header;
  point_options.strict = o.strict;
  const std::string source = point_source(o);
  // Outputs never overwrite an input: the model is looked up first, by its name too.
  ModelOptionValues model = o.model;
  model.model = find_model_file(o.model.model, quiet());
  refuse_output_over_inputs({"-o", o.output}, {{o.points.empty() ? "the point file" : "-p", source},
                                               {"-m", model.model},
                                               {"--topography", o.reference.topography}});
  if (source == "-" && ::isatty(STDIN_FILENO) == 1)
    note(
        "reading points from the terminal: name lon lat h per line after a header line; "
        "end with Ctrl-D");
  // The point file is opened first, so that a missing one is told before a long read. In
  // a job of several processes (quendrill-mpi) the leader reads the points and writes the
  // results; the others compute what it hands them.
  CommandRuntime& runtime = command_runtime();
  std::optional<ColumnPointReader> points;
  if (runtime.leads()) {
    points.emplace(source, point_options);
    if (points->columns_from_header())
      detail("columns named by the header line of " + points->name() + ": " +
             point_columns_text(points->columns()));
    if (points->header_is_a_record())
      note("line 1 of " + points->name() + " is taken as the header line, not as a point " +
           "(--no-header reads it as a point)");
  }

  const ReferencedModel referenced =
      load_referenced_model(model, o.reference, parse_element_list(o.elements), quiet());
  const ReducedModel& reduced = referenced.model;
  if (reduced.max_degree > max_degree_exact && o.engine == "exact") {
    throw UsageError("the exact engine sums to degree " + std::to_string(max_degree_exact) +
                     " at most; " + model.model + " asks for " +
                     std::to_string(reduced.max_degree) + " (use --engine fast or --max-degree " +
                     std::to_string(max_degree_exact) + ")");
  }
  const std::string refusal = exact_engine_refusal(referenced);
  if (!refusal.empty() && o.engine == "exact")
    throw UsageError("--engine exact: " + refusal + " (use --engine fast)");
  // The exact engine up to degree 360 unless the fast one is asked for; above 360 only the
  // fast engine's functions stay accurate; the other elements and terms are the fast
  // engine's.
  const bool fast = o.engine == "fast" || reduced.max_degree > max_degree_exact || !refusal.empty();
  std::unique_ptr<PointEngine> engine =
      fast
          ? make_fast_engine(reduced, referenced.elements, o.threads, referenced.topography_model())
          : make_exact_engine(reduced, referenced.elements, o.threads);
  if (!runtime.leads()) {
    runtime.serve_points(*engine);
    return;
  }
  engine = runtime.share_points(std::move(engine), reduced, !fast);
  ColumnPointReader& reader = *points;
  const PointColumns& columns = reader.columns();

  AtomicFile out(o.output);
  if (!out.is_open()) throw OutputError(out.failure());
  std::string header;
  if (o.format == "csv") {
    std::vector<std::pair<std::string, std::string>> about = referenced.description;
    about.insert(about.begin(), {"model", model.model});
    about.insert(about.begin(), {"program", std::string(version_text())});
    header = comment_lines(about) + csv_header(columns.name > 0, engine->elements());
  } else if (!o.no_header) {
    header = reader.header() + "\n";
  }
  std::unique_ptr<PointWriter> format_writer;
  if (o.format == "csv") {
    format_writer = std::make_unique<CsvPointWriter>(out, columns.name > 0, engine->elements());
  } else {
    format_writer = std::make_unique<TextPointWriter>(out, engine->elements());
  }
  HeaderFirst writer(out, header, *format_writer);

  detail(std::string("engine: ") + (fast ? "fast" : "exact") + ", degree " +
         std::to_string(reduced.max_degree));
  const bool show_progress = !quiet() && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(show_progress);
  const std::size_t batch_size = runtime.batch_points(batch_size_for(reduced.max_degree));
  std::size_t computed = 0;
  try {
    run_point_pipeline(reader, *engine, writer, batch_size, [&](std::size_t done) {
      computed = done;
      bar.update(done, reader.bytes_read(), reader.total_bytes());
    });
  } catch (...) {
    bar.clear();
    throw;
  }
  bar.clear();
  for (const SkippedRecord& s : reader.first_skipped()) {
    note(reader.name() + ":" + std::to_string(s.line) + ": skipped: " + s.reason);
  }
  // A run without a single point is a failure: an earlier result stays as it was.
  if (computed == 0) {
    out.discard();
    throw InputError(reader.name(),
                     reader.skipped_count() > 0
                         ? "no point computed: " + std::to_string(reader.skipped_count()) +
                               " records skipped, none could be computed"
                         : "no point computed: the file holds no point records");
  }
  if (!out.commit()) throw OutputError(out.failure());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  note(summary_text(computed, reader.skipped_count(), reader.first_skipped(), seconds));
}

}  // namespace

void register_compute_command(CLI::App& app) {
  auto o = std::make_shared<ComputeOptions>();
  CLI::App* cmd =
      app.add_subcommand("compute", "Compute the gravity field elements at the points of a file");
  set_command_usage(*cmd,
                    "quendrill compute [-m MODEL] [-p] [POINTS] [-o OUTPUT] [--elements LIST] "
                    "[--format text|csv] [--max-degree N] [--engine exact|fast] [--threads N] "
                    "[--columns name,lon,lat,h] [--no-header] [--strict] [-q|-V]");
  add_model_options(*cmd, o->model);
  cmd->add_option("--elements", o->elements,
                  "comma-separated element names in the order of the columns (quendrill "
                  "elements lists them); default: the nine of the console program")
      ->type_name("LIST");
  add_reference_options(*cmd, o->reference);
  cmd->add_option("-p,--points", o->points,
                  "point file: a header line, then name lon lat h per line (degrees, degrees, "
                  "metres; gzip-compressed or not); - or none reads standard input")
      ->type_name("POINTS");
  cmd->add_option("points", o->points_file, "the point file, also without -p")->type_name("POINTS");
  cmd->add_option("-o,--output", o->output,
                  "result file, replaced only when the run succeeds; - (default) writes "
                  "standard output")
      ->type_name("OUTPUT");
  cmd->add_option("--format", o->format,
                  "text: the console program's output.txt lines; csv: a header row and full "
                  "precision")
      ->check(CLI::Validator(
          [](std::string& s) {
            return s == "text" || s == "csv" ? std::string()
                                             : "'" + s + "' is not a format (text or csv)";
          },
          ""))
      ->type_name("text|csv");
  cmd->add_option("--columns", o->columns,
                  "the fields of a point record, e.g. lat,lon,h or lat,lon (height 0); - "
                  "passes a field over, also one the header names; default: as the header "
                  "line names them, else name,lon,lat,h")
      ->type_name("LIST")
      ->check(CLI::Validator(
          [](std::string& s) {
            std::string error;
            return parse_point_columns(s, error) ? std::string() : error;
          },
          ""));
  cmd->add_flag("--no-header", o->no_header,
                "the point file has no header line: every line but comments is a point (a "
                "first line naming the columns is passed over)");
  cmd->add_flag("--strict", o->strict,
                "stop at the first point record that cannot be computed (exit status 1)");
  add_verbosity_flags(*cmd);
  cmd->add_option("--engine", o->engine,
                  "exact: the console program's algorithm, to degree 360 (the default up to "
                  "360); fast: stable Legendre functions for any degree (the default above 360)")
      ->check(CLI::Validator(
          [](std::string& s) {
            return s == "auto" || s == "exact" || s == "fast"
                       ? std::string()
                       : "'" + s + "' is not an engine (exact or fast)";
          },
          ""))
      ->type_name("exact|fast");
  add_threads_option(*cmd, o->threads);
  cmd->footer(
      "Examples:\n"
      "  quendrill compute < stations.txt          (EGM96, which comes with quendrill)\n"
      "  quendrill compute -m EIGEN-6C4.gfc.gz -p stations.txt -o result.csv --format csv \\\n"
      "      --max-degree 360 --epoch 2020-01-01\n"
      "A header line that names the columns (id,lat,lon,h; lat[deg] lon[deg]) sets them.\n"
      "Lines beginning with # are comments, anywhere. Coordinates in degrees or in degrees,\n"
      "minutes and seconds (52:22:48N, 13d03'58\"E); gzip-compressed files are read as they\n"
      "are. Points that cannot be computed (fewer values than\n"
      "the columns need, a coordinate that is not a number or out of range) are passed over\n"
      "and listed at the end; a run that computes no point fails.");
  cmd->callback([o, cmd] { run_command(*cmd, [&] { compute(*cmd, *o); }); });
}

}  // namespace quendrill
