// The options that select and read a model, shared by every command that reads one, and
// the model they read (the reference system's options take it on to the reduced model the
// engines sum: cli/ReferenceOptions).
#pragma once

#include <optional>
#include <string>

#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"
#include "formats/ModelReader.hpp"

namespace CLI {
class App;
}

namespace quendrill {

struct ModelOptionValues {
  std::string model;        // file in any format the program reads, gzip or not
  std::string epoch;        // YYYY-MM-DD for the time-variable terms, "" for none
  double GM = 0.0;          // of a plain table, m^3/s^2; 0: not given
  double radius = 0.0;      // of a plain table, m; 0: not given
  int max_degree = -1;      // highest degree summed; -1: the model's own
  bool allow_gaps = false;  // pairs missing below the model's degree read as 0
  std::string max_memory;   // --max-memory SIZE, "" for the default budget
  int threads = 0;          // threads that parse the model; 0: all cores
};

// -m/--model, --epoch, --gm, --radius, --allow-gaps, --max-memory and, with `degree`,
// --max-degree.
void add_model_options(CLI::App& command, ModelOptionValues& values, bool degree = true);
// The reading options they stand for.
ModelReadOptions model_read_options(const ModelOptionValues& values);
// Throws UsageError for options that do not fit the model: --gm or --radius for a model
// that states its own, --epoch for one that is not ICGEM, --max-degree above its degree.
void check_model_options(const ModelOptionValues& values, const LoadedModel& model);
// Modified Julian Date of a date written YYYY-MM-DD, nullopt when it is not one.
std::optional<double> parse_date(const std::string& text);

// Reads the model of the options and checks the options against it; its notes go to
// standard error unless `quiet`. Throws InputError or UsageError.
LoadedModel load_model(const ModelOptionValues& values, bool quiet);

// --threads N (0, the default, for every core the process may use).
void add_threads_option(CLI::App& command, int& threads);

}  // namespace quendrill
