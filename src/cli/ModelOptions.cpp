#include "cli/ModelOptions.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

#include "cli/CommandLine.hpp"
#include "cli/ModelLookup.hpp"
#include "core/Errors.hpp"
#include "engine/ThreadPool.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

std::string kind_name(ModelFormat f) {
  switch (f) {
    case ModelFormat::Native:
      return "native";
    case ModelFormat::Icgem:
      return "ICGEM";
    case ModelFormat::Table:
      return "plain table";
    case ModelFormat::Gsm:
      return "GRACE GSM";
  }
  return "";
}

}  // namespace

std::optional<double> parse_date(const std::string& text) {
  int y = 0;
  int m = 0;
  int d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!parse_int(std::string_view(text).substr(0, 4), y) ||
      !parse_int(std::string_view(text).substr(5, 2), m) ||
      !parse_int(std::string_view(text).substr(8, 2), d)) {
    return std::nullopt;
  }
  return modified_julian_date(y, m, d);
}

void add_model_options(CLI::App& command, ModelOptionValues& values, bool degree) {
  command
      .add_option("-m,--model", values.model,
                  "model file (native, ICGEM .gfc or n m C S table, optionally gzip-compressed) "
                  "or the name of one in the data folders (quendrill models); default: egm96")
      ->type_name("MODEL");
  command
      .add_option("--epoch", values.epoch,
                  "evaluate the time-variable terms of an ICGEM model at this date")
      ->type_name("YYYY-MM-DD")
      ->check(CLI::Validator(
          [](std::string& s) {
            return parse_date(s) ? std::string() : "'" + s + "' is not a date YYYY-MM-DD";
          },
          ""));
  // GM and radius of an Earth model: within 1 % of the Earth's, finite.
  auto earth_value = [](double earth, const char* earth_text) {
    return CLI::Validator(
        [earth, earth_text](std::string& s) -> std::string {
          double x = 0.0;
          if (!parse_real(s, x)) return "'" + s + "' is not a number";
          if (!(std::fabs(x / earth - 1.0) <= 0.01)) {
            return "'" + s + "' is not an Earth model's (" + earth_text + " within 1 %)";
          }
          return std::string();
        },
        "");
  };
  command
      .add_option("--gm", values.GM,
                  "GM of a plain table model, m^3/s^2 (default: the normal ellipsoid's)")
      ->check(earth_value(3.986004418e14, "3.986e14 m^3/s^2"))
      ->type_name("GM");
  command
      .add_option("--radius", values.radius,
                  "reference radius of a plain table model, m (default: a of the normal ellipsoid)")
      ->check(earth_value(6378137.0, "6378137 m"))
      ->type_name("R");
  command.add_flag("--allow-gaps", values.allow_gaps,
                   "read pairs missing below the model's degree as 0 (with a note) instead of "
                   "refusing the model");
  command
      .add_option("--max-memory", values.max_memory,
                  "memory the model may claim, e.g. 8G or 500M (default: 3/4 of the physical "
                  "memory)")
      ->type_name("SIZE")
      ->check(CLI::Validator(
          [](std::string& s) {
            return parse_memory_size(s) && *parse_memory_size(s) > 0
                       ? std::string()
                       : "'" + s + "' is not a size such as 8G, 500M or 2GiB";
          },
          ""));
  if (!degree) return;
  command
      .add_option("--max-degree", values.max_degree,
                  "sum the model to this degree only (at most its own degree); above 360 the "
                  "fast engine is used")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& s) -> std::string {
            int n = 0;
            if (!parse_int(s, n)) return "'" + s + "' is not a degree";
            if (n < 0) return "a degree is not negative";
            if (n > max_model_degree) {
              return "degrees above " + std::to_string(max_model_degree) + " are not supported";
            }
            return std::string();
          },
          ""));
}

ModelReadOptions model_read_options(const ModelOptionValues& values) {
  ModelReadOptions o;
  o.degree_limit = values.max_degree;
  if (!values.epoch.empty()) o.epoch_mjd = parse_date(values.epoch);
  if (values.GM > 0.0) o.GM = values.GM;
  if (values.radius > 0.0) o.radius = values.radius;
  o.allow_gaps = values.allow_gaps;
  if (!values.max_memory.empty())
    o.memory_budget = parse_memory_size(values.max_memory).value_or(0);
  o.threads = thread_count(values.threads);
  return o;
}

void check_model_options(const ModelOptionValues& values, const LoadedModel& model) {
  // The heights of a topography have no GM and radius: as a gravity field they would give
  // numbers without meaning.
  if (model.product_type == "topography") {
    throw UsageError("-m: " + model.path +
                     " is a topography model (ICGEM product_type topography), not a gravity "
                     "field model; it serves the geoid through --topography");
  }
  if ((values.GM > 0.0 || values.radius > 0.0) && model.detected.format != ModelFormat::Table) {
    throw UsageError("--gm and --radius apply to plain n m C S tables only; " + model.path +
                     " is a " + kind_name(model.detected.format) + " model that states its own");
  }
  if (!values.epoch.empty() && model.detected.format != ModelFormat::Icgem) {
    throw UsageError("--epoch applies to ICGEM models only; " + model.path + " is a " +
                     kind_name(model.detected.format) + " model");
  }
  if (values.max_degree > model.max_degree) {
    throw UsageError("--max-degree " + std::to_string(values.max_degree) + " exceeds the degree " +
                     std::to_string(model.max_degree) + " of " + model.path);
  }
}

LoadedModel load_model(const ModelOptionValues& values, bool quiet) {
  LoadedModel model = read_model(find_model_file(values.model, quiet), model_read_options(values));
  check_model_options(values, model);
  if (!quiet) {
    const std::string& name = values.model.empty() ? model.path : values.model;
    for (const std::string& note : model.notes) say("note: " + name + ": " + note);
  }
  return model;
}

void add_threads_option(CLI::App& command, int& threads) {
  check_whole_number(
      *command.add_option("--threads", threads, "worker threads; 0 (default) uses all cores")
           ->type_name("N"),
      0, max_threads, "a number of threads");
}

}  // namespace quendrill
