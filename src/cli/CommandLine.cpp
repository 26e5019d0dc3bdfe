#include "cli/CommandLine.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <new>

#include "cli/CommandRuntime.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"

#ifndef QUENDRILL_VERSION
#define QUENDRILL_VERSION "unknown"
#endif

namespace quendrill {

namespace {

constexpr int status_input_output = 1;
constexpr int status_usage = 2;

std::map<const CLI::App*, std::string>& usages() {
  static std::map<const CLI::App*, std::string> map;
  return map;
}

// CLI11's help with our usage lines.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    const auto it = usages().find(app);
    if (it == usages().end()) return CLI::Formatter::make_usage(app, std::move(name));
    return "Usage: " + it->second + "\n";
  }
};

std::string usage_of(const CLI::App& app) {
  const auto it = usages().find(&app);
  if (it != usages().end()) return "Usage: " + it->second;
  std::string line = Formatter().make_usage(&app, app.get_name());
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

void say(const std::string& message) { std::cerr << "quendrill: " << message << '\n'; }

void set_command_usage(CLI::App& command, std::string usage) {
  usages()[&command] = std::move(usage);
}

void run_command(const CLI::App& command, const std::function<void()>& body) {
  int status = 0;
  std::string message, usage;
  try {
    body();
  } catch (const InputError& e) {
    message = e.what();
    status = status_input_output;
  } catch (const OutputError& e) {
    message = e.what();
    status = status_input_output;
  } catch (const UsageError& e) {
    message = e.what();
    usage = usage_of(command);
    status = status_usage;
  } catch (const std::bad_alloc&) {
    message = "not enough memory";
    status = status_input_output;
  } catch (const std::exception& e) {  // a resource the system refused (threads, files)
    message = e.what();
    status = status_input_output;
  }
  std::cout.flush();
  if (status != 0) {
    command_runtime().report_failure(message, usage, status);
    throw CLI::RuntimeError(status);
  }
}

namespace {
std::string& command_text() {
  static std::string text;
  return text;
}
}  // namespace

const std::string& invoked_command() { return command_text(); }

int run_command_line(int argc, const char* const* argv) {
  command_text().clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) command_text() += ' ';
    command_text() += i == 0 ? std::string("quendrill") : std::string(argv[i]);
  }
  CLI::App app(
      "Gravity field elements (height anomaly, gravity anomaly and disturbance, "
      "deflections of the vertical, disturbing gradients) from a global "
      "spherical-harmonic model. Without arguments, quendrill opens its console "
      "dialogue.",
      "quendrill");
  app.formatter(std::make_shared<Formatter>());
  app.set_version_flag("--version", std::string("quendrill ") + QUENDRILL_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Examples:\n"
      "  quendrill compute -m egm96.gfc -p points.txt -o result.txt\n"
      "  quendrill info -m egm96.gfc\n"
      "Run 'quendrill COMMAND --help' for the options of a command.");
  set_command_usage(app, "quendrill COMMAND [OPTIONS]   (no arguments: the console dialogue)");

  register_compute_command(app);
  register_info_command(app);
  register_grid_command(app);
  register_elements_command(app);

  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
      known = known || command->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    if (!known) {
      say(std::string("unknown command '") + argv[1] + "' (commands: " + names + ")");
      std::cerr << usage_of(app) << '\n';
      return status_usage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::vector<CLI::App*> used = app.get_subcommands();
    const CLI::App& command = used.empty() ? app : *used.front();
    say(e.what());
    std::cerr << usage_of(command) << '\n'
              << "Run '" << (used.empty() ? "quendrill" : "quendrill " + command.get_name())
              << " --help' for more information.\n";
    return status_usage;
  }
  return 0;
}

}  // namespace quendrill
