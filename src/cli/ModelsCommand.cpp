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
#include "formats/ModelReader.hpp"

namespace quendrill {

namespace {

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
    const std::string degree = m.head.max_degree < 0 ? "?" : std::to_string(m.head.max_degree);
    const std::string tide_system = m.damage.empty() ? m.head.tide_system : "-";
    std::string remark;
    if (m.shadowed) remark = "  (hidden by an earlier model of this name)";
    if (default_path && *default_path == m.path) remark = "  (the default)";
    if (!m.damage.empty()) remark = "  (damaged: " + m.damage + ")";
    char line[512];
    std::snprintf(line, sizeof line, "%-16s %6s  %-14s %9s  %s", m.name.c_str(), degree.c_str(),
                  tide_system.c_str(), size_text(m.bytes).c_str(), m.path.c_str());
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
