// quendrill elements: the element table, as the other commands name and compute them.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/CommandLine.hpp"
#include "core/Elements.hpp"

namespace quendrill {

namespace {

// One line per element: name, unit, long name; or the README's Markdown table.
void print_elements(bool markdown) {
  std::ostream& out = std::cout;
  if (markdown) {
    out << "| name | unit | quantity | definition |\n|---|---|---|---|\n";
    for (const ElementInfo& e : element_table()) {
      out << "| `" << e.name << "` | " << e.unit->symbol << " | " << e.long_name << " | "
          << e.definition << " |\n";
    }
    return;
  }
  for (const ElementInfo& e : element_table()) {
    char line[160];
    std::snprintf(line, sizeof line, "%-24s %-7s %s", std::string(e.name).c_str(),
                  std::string(e.unit->symbol).c_str(), std::string(e.long_name).c_str());
    out << line << '\n';
  }
}

}  // namespace

void register_elements_command(CLI::App& app) {
  auto markdown = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand("elements", "List the gravity field elements and their units");
  set_command_usage(*cmd, "quendrill elements [--markdown]");
  cmd->add_flag("--markdown", *markdown, "a Markdown table with the definitions");
  add_verbosity_flags(*cmd);
  cmd->callback([markdown, cmd] { run_command(*cmd, [&] { print_elements(*markdown); }); });
}

}  // namespace quendrill
