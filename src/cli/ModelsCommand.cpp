// quendrill models: the models of the data folders, which -m takes by name.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/CommandLine.hpp"
#include "cli/ModelLookup.hpp"
#include "core/Errors.hpp"
#include "formats/InputText.hpp"
#include "formats/ModelReader.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

struct ModelSummary {
  std::string degree = "?";
  std::string tide_system = "unknown";
};

// An ICGEM header's max_degree and tide_system, read without parsing the coefficients (a
// model of degree 2190 has millions of records).
ModelSummary icgem_header(const std::string& path) {
  const InputText file = InputText::read(path);
  std::string_view rest = file.text();
  ModelSummary s;
  std::vector<std::string_view> f;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, std::min(nl, model_line_limit));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    split_fields(line, f);
    if (f.empty()) continue;
    if (f[0].starts_with("end_of_head")) break;
    if (f.size() < 2) continue;
    if (f[0] == "max_degree") s.degree = std::string(f[1]);
    if (f[0] == "tide_system") s.tide_system = std::string(f[1]);
  }
  return s;
}

ModelSummary summary_of(const DataModel& m) {
  const DetectedFormat format = detect_model_format(m.path);
  if (format.format == ModelFormat::Icgem) return icgem_header(m.path);
  ModelReadOptions options;
  const LoadedModel model = read_model(m.path, options);
  return {std::to_string(model.max_degree), model.tide_system};
}

std::string size_text(std::uintmax_t bytes) {
  char buf[32];
  if (bytes >= 1000000)
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.0f kB", static_cast<double>(bytes) / 1e3);
  return buf;
}

void list_models() {
  std::ostream& out = std::cout;
  const std::vector<DataModel> models = data_models();
  if (models.empty()) {
    note("no models in the data folders");
  } else {
    char line[512];
    std::snprintf(line, sizeof line, "%-16s %6s  %-14s %9s  %s", "name", "degree", "tide system",
                  "size", "file");
    out << line << '\n';
  }
  std::optional<std::string> default_path;
  try {
    default_path = find_model_file(default_model_name, true);
  } catch (const InputError&) {
  }
  for (const DataModel& m : models) {
    ModelSummary s;
    try {
      s = summary_of(m);
    } catch (const InputError& e) {
      note(std::string("cannot read ") + e.what());
      continue;
    }
    std::string remark;
    if (m.shadowed) remark = "  (hidden by an earlier model of this name)";
    if (default_path && *default_path == m.path) remark = "  (the default)";
    char line[512];
    std::snprintf(line, sizeof line, "%-16s %6s  %-14s %9s  %s", m.name.c_str(), s.degree.c_str(),
                  s.tide_system.c_str(), size_text(m.bytes).c_str(), m.path.c_str());
    out << line << remark << '\n';
  }
  out << "\nData folders, searched in this order:\n";
  for (const DataFolder& f : data_folders()) out << "  " << f.path << "  (" << f.origin << ")\n";
  if (data_folders().empty() || data_folders().front().origin != "$QUENDRILL_DATA")
    out << "  ($QUENDRILL_DATA is not set: it would come first)\n";
}

}  // namespace

void register_models_command(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand("models", "List the models of the data folders (-m NAME)");
  set_command_usage(*cmd, "quendrill models");
  add_verbosity_flags(*cmd);
  cmd->footer(
      "Example:\n"
      "  QUENDRILL_DATA=$HOME/models quendrill models\n"
      "Any model file in a data folder is taken by its name: -m egm96 finds egm96.gfc.gz.");
  cmd->callback([cmd] { run_command(*cmd, [] { list_models(); }); });
}

}  // namespace quendrill
