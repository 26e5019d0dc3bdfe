// quendrill compute: the gravity field elements at the points of a file, as text lines in
// the console program's format or as CSV.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "cli/CommandLine.hpp"
#include "cli/ModelOptions.hpp"
#include "cli/Progress.hpp"
#include "cli/ReferenceOptions.hpp"
#include "core/Errors.hpp"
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
  std::string points;
  std::string output = "-";
  std::string format = "text";
  std::string columns = "name,lon,lat,h";
  bool no_header = false;
  bool strict = false;
  bool quiet = false;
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

// Points per batch: about the same work per batch at every degree (a point costs O(N^2)
// when it has a latitude of its own), so the progress bar moves and rows of a grid still
// share a batch at degree 360. The results do not depend on it.
std::size_t batch_size_for(int N) {
  const double work = 16384.0 * 361 * 361;
  const double points = work / ((N + 1.0) * (N + 1.0));
  return static_cast<std::size_t>(std::clamp(points, 256.0, 16384.0));
}

void compute(const ComputeOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  refuse_output_over_inputs(
      {"-o", o.output},
      {{"-p", o.points}, {"-m", o.model.model}, {"--topography", o.reference.topography}});
  std::string error;
  const PointColumns columns = *parse_point_columns(o.columns, error);
  // The point file is opened first, so that a missing one is told before a long read.
  ColumnPointReader reader(o.points, columns, !o.no_header, o.strict);

  const ReferencedModel referenced =
      load_referenced_model(o.model, o.reference, parse_element_list(o.elements), o.quiet);
  const ReducedModel& reduced = referenced.model;
  if (reduced.max_degree > max_degree_exact && o.engine == "exact") {
    throw UsageError("the exact engine sums to degree " + std::to_string(max_degree_exact) +
                     " at most; " + o.model.model + " asks for " +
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
  const std::unique_ptr<PointEngine> engine =
      fast
          ? make_fast_engine(reduced, referenced.elements, o.threads, referenced.topography_model())
          : make_exact_engine(reduced, referenced.elements, o.threads);

  AtomicFile out(o.output);
  if (!out.is_open()) throw OutputError(out.failure());
  std::string header;
  if (o.format == "csv") {
    std::vector<std::pair<std::string, std::string>> about = referenced.description;
    about.insert(about.begin(), {"model", o.model.model});
    header = comment_lines(about) + csv_header(columns.name > 0, engine->elements());
  } else if (!o.no_header) {
    header = reader.header() + "\n";
  }
  if (!out.write(header)) throw OutputError(out.failure());
  std::unique_ptr<PointWriter> writer;
  if (o.format == "csv") {
    writer = std::make_unique<CsvPointWriter>(out, columns.name > 0, engine->elements());
  } else {
    writer = std::make_unique<TextPointWriter>(out, engine->elements());
  }

  const bool show_progress = !o.quiet && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(show_progress);
  const std::size_t batch_size = batch_size_for(reduced.max_degree);
  std::size_t computed = 0;
  try {
    run_point_pipeline(reader, *engine, *writer, batch_size, [&](std::size_t done) {
      computed = done;
      bar.update(done, reader.bytes_read(), reader.total_bytes());
    });
  } catch (...) {
    bar.clear();
    throw;
  }
  bar.clear();
  if (!out.commit()) throw OutputError(out.failure());

  for (const SkippedRecord& s : reader.first_skipped()) {
    say(reader.name() + ":" + std::to_string(s.line) + ": skipped: " + s.reason);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  say(summary_text(computed, reader.skipped_count(), reader.first_skipped(), seconds));
}

}  // namespace

void register_compute_command(CLI::App& app) {
  auto o = std::make_shared<ComputeOptions>();
  CLI::App* cmd =
      app.add_subcommand("compute", "Compute the gravity field elements at the points of a file");
  set_command_usage(*cmd,
                    "quendrill compute -m MODEL -p POINTS [-o OUTPUT] [--format text|csv] "
                    "[--max-degree N] [--engine exact|fast] [--threads N] "
                    "[--columns name,lon,lat,h] [--strict] [--quiet]");
  add_model_options(*cmd, o->model);
  cmd->add_option("--elements", o->elements,
                  "comma-separated element names in the order of the columns (quendrill "
                  "elements lists them); default: the nine of the console program")
      ->type_name("LIST");
  add_reference_options(*cmd, o->reference);
  cmd->add_option("-p,--points", o->points,
                  "point file: a header line, then name lon lat h per line (degrees, degrees, "
                  "metres); - reads standard input")
      ->required()
      ->type_name("POINTS");
  cmd->add_option("-o,--output", o->output,
                  "result file, replaced only when the run succeeds; - (default) writes "
                  "standard output")
      ->type_name("OUTPUT");
  cmd->add_option("--format", o->format,
                  "text: the console program's output.txt lines; csv: a header row and full "
                  "precision")
      ->check(CLI::IsMember({"text", "csv"}).description(""))
      ->type_name("text|csv");
  cmd->add_option("--columns", o->columns,
                  "the fields of a point record, e.g. lat,lon,h for files without names; - "
                  "passes a field over")
      ->type_name("LIST")
      ->check(CLI::Validator(
          [](std::string& s) {
            std::string error;
            return parse_point_columns(s, error) ? std::string() : error;
          },
          ""));
  cmd->add_flag("--no-header", o->no_header,
                "the point file has no header line: every line is a point");
  cmd->add_flag("--strict", o->strict,
                "stop at the first point record that cannot be computed (exit status 1)");
  cmd->add_flag("-q,--quiet", o->quiet, "no progress bar and no notes");
  cmd->add_option("--engine", o->engine,
                  "exact: the console program's algorithm, to degree 360 (the default up to "
                  "360); fast: stable Legendre functions for any degree (the default above 360)")
      ->check(CLI::IsMember({"auto", "exact", "fast"}).description(""))
      ->type_name("exact|fast");
  add_threads_option(*cmd, o->threads);
  cmd->footer(
      "Example:\n"
      "  quendrill compute -m EIGEN-6C4.gfc.gz -p stations.txt -o result.csv --format csv \\\n"
      "      --max-degree 360 --epoch 2020-01-01\n"
      "Points that cannot be computed (fewer values than the columns need, a coordinate that\n"
      "is not a number, a latitude beyond 90 degrees) are passed over and listed at the end.");
  cmd->callback([o, cmd] { run_command(*cmd, [&] { compute(*o); }); });
}

}  // namespace quendrill
