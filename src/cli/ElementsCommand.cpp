// quendrill elements: the element table, as the other commands name and compute them.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/CommandLine.hpp"
#include "core/Elements.hpp"

namespace quendrill {

namespace {

// A table cell of Markdown: its bars escaped.
std::string cell(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c == '|') s += '\\';
    s += c;
  }
  return s;
}

// One line per element: name, unit, long name; or the Markdown table of docs/elements.md.
void print_elements(bool markdown) {
  std::ostream& out = std::cout;
  const char* errors =
      "Every element but laplace_sum has its commission error <name>_error (--errors): the "
      "standard deviation from the model's sigmas of C and S, uncorrelated, in the unit of "
      "the element.";
  if (markdown) {
    out << "| name | unit | quantity | definition | reference |\n|---|---|---|---|---|\n";
    for (const ElementInfo& e : element_table()) {
      if (is_error_element(e.id)) continue;
      out << "| `" << e.name << "` | " << e.unit->symbol << " | " << e.long_name << " | "
          << cell(e.definition) << " | " << cell(element_reference(e.id)) << " |\n";
    }
    out << "\n" << errors << "\n";
    return;
  }
  for (const ElementInfo& e : element_table()) {
    if (is_error_element(e.id)) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%-26s %-7s %s", std::string(e.name).c_str(),
                  std::string(e.unit->symbol).c_str(), std::string(e.long_name).c_str());
    out << line << '\n';
  }
  out << errors << '\n';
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
