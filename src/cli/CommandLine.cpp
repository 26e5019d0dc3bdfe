#include "cli/CommandLine.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <vector>

#include "cli/CommandRuntime.hpp"
#include "cli/Suggest.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "core/Version.hpp"
#include "formats/TextFields.hpp"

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

struct VerbosityFlags {
  bool quiet = false;
  bool verbose = false;
};
VerbosityFlags& verbosity_flags() {
  static VerbosityFlags flags;
  return flags;
}

// "-m/--model" for the option `name` of `command` (as CLI11 names it in its errors).
std::string option_names(const CLI::App& command, const std::string& name) {
  const CLI::Option* option = command.get_option_no_throw(name);
  if (option == nullptr) return name;
  std::string names;
  for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : "/-") + s;
  for (const std::string& l : option->get_lnames()) names += (names.empty() ? "--" : "/--") + l;
  return names.empty() ? name : names;
}

// Every spelling of every option of `command`: "-m", "--model", ...
std::vector<std::string> option_spellings(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

bool looks_like_number(const std::string& arg) {
  double v = 0;
  return parse_real(arg, v);
}

// The arguments no option or command took, in the order given.
std::vector<std::string> left_over(const CLI::App& app) {
  std::vector<std::string> args = app.remaining();
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::vector<std::string> more = sub->remaining();
    args.insert(args.end(), more.begin(), more.end());
  }
  return args;
}

// CLI11's message for a parse error, in plain words: what was wrong with which option.
std::string plain_message(const CLI::ParseError& e, const CLI::App& app, const CLI::App& command) {
  const std::string what = e.what();
  // CLI11 begins the messages about one option with its name and ": ".
  const std::size_t colon = what.find(": ");
  const std::string option = colon == std::string::npos ? "" : what.substr(0, colon);
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extras = left_over(app);
    if (extras.empty() && colon != std::string::npos) {
      // "The following arguments were not expected: 2 --threds"
      std::vector<std::string_view> words;
      split_fields(std::string_view(what).substr(colon + 2), words);
      for (auto w = words.rbegin(); w != words.rend(); ++w) extras.emplace_back(*w);
    }
    for (const std::string& arg : extras) {
      if (arg.size() < 2 || arg[0] != '-' || looks_like_number(arg)) continue;
      const std::string given = arg.substr(0, arg.find('='));
      return "unknown option " + given + did_you_mean(given, option_spellings(command));
    }
    if (!extras.empty()) return "unexpected argument '" + extras.front() + "'";
    return what;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && !option.empty()) {
    if (what.find("At Most") != std::string::npos)
      return option_names(command, option) + " is given more than once; give it once";
    if (what.find("missing") != std::string::npos)
      return option_names(command, option) + " needs a value";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // "Could not convert: --height = abc"
    const std::string prefix = "Could not convert: ";
    const std::size_t eq = what.find(" = ");
    if (what.rfind(prefix, 0) == 0 && eq != std::string::npos)
      return option_names(command, what.substr(prefix.size(), eq - prefix.size())) + ": '" +
             what.substr(eq + 3) + "' is not a number";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    if (what.find("subcommand") != std::string::npos) return "a command is needed";
    const std::size_t is = what.find(" is required");
    if (is != std::string::npos) return option_names(command, what.substr(0, is)) + " is required";
  }
  return what;
}

}  // namespace

void say(const std::string& message) { std::cerr << "quendrill: " << message << '\n'; }
void note(const std::string& message) {
  if (verbosity() != Verbosity::quiet) say(message);
}
void detail(const std::string& message) {
  if (verbosity() == Verbosity::verbose) say(message);
}

void add_verbosity_flags(CLI::App& command) {
  command.add_flag("-q,--quiet", verbosity_flags().quiet,
                   "quiet: errors only (no notes, progress bar or summary line)");
  command.add_flag("-V,--verbose", verbosity_flags().verbose,
                   "verbose: also what is read, chosen and written");
}

Verbosity verbosity() {
  const VerbosityFlags& f = verbosity_flags();
  if (f.quiet) return Verbosity::quiet;
  return f.verbose ? Verbosity::verbose : Verbosity::normal;
}

void check_whole_number(CLI::Option& option, long min, long max, const std::string& what) {
  const std::string name = option.get_name();
  option.check(CLI::Validator(
      [min, max, what](std::string& s) -> std::string {
        long v = 0;
        int consumed = 0;
        if (std::sscanf(s.c_str(), "%ld%n", &v, &consumed) != 1 ||
            consumed != static_cast<int>(s.size()))
          return "'" + s + "' is not " + what;
        if (v < min || v > max)
          return "'" + s + "' is not " + what + " (" + std::to_string(min) + " ... " +
                 std::to_string(max) + ")";
        return std::string();
      },
      ""));
}

void check_real_number(CLI::Option& option, double min, double max, const std::string& what) {
  option.check(CLI::Validator(
      [min, max, what](std::string& s) -> std::string {
        double v = 0;
        if (!parse_real(s, v) || !std::isfinite(v)) return "'" + s + "' is not " + what;
        if (v < min || v > max) {
          char range[96];
          std::snprintf(range, sizeof range, " (%g ... %g)", min, max);
          return "'" + s + "' is not " + what + range;
        }
        return std::string();
      },
      ""));
}

void check_file_name(const CLI::App& command, const std::string& option_name,
                     const std::string& value, bool dash_allowed) {
  const CLI::Option* option = command.get_option_no_throw(option_name);
  if (option == nullptr || option->count() == 0 || !value.empty()) return;
  throw UsageError(option_names(command, option_name) + ": the file name is empty" +
                   (dash_allowed ? " (- writes standard output)" : ""));
}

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

void define_command_line(CLI::App& app) {
  app.name("quendrill");
  app.description(
      "Gravity field elements (height anomaly, gravity anomaly and disturbance, "
      "deflections of the vertical, disturbing gradients) from a global "
      "spherical-harmonic model. Without arguments, quendrill opens its console "
      "dialogue.");
  app.formatter(std::make_shared<Formatter>());
  app.set_version_flag("--version", std::string(version_text()));
  app.require_subcommand(1);
  app.footer(
      "Examples:\n"
      "  quendrill compute -p stations.txt -o result.txt     (EGM96, which comes with it)\n"
      "  quendrill grid -m egm96 -R70/105/20/45 -I5m -G tibet.nc --png tibet.png\n"
      "  quendrill info egm96\n"
      "Run 'quendrill COMMAND --help' for the options of a command.");
  set_command_usage(app, "quendrill COMMAND [OPTIONS]   (no arguments: the console dialogue)");

  register_compute_command(app);
  register_info_command(app);
  register_grid_command(app);
  register_elements_command(app);
  register_models_command(app);
}

std::string usage_line(const CLI::App& command) {
  const std::string usage = usage_of(command);
  const std::string label = "Usage: ";
  return usage.rfind(label, 0) == 0 ? usage.substr(label.size()) : usage;
}

int run_command_line(int argc, const char* const* argv) {
  command_text().clear();
  verbosity_flags() = {};
  for (int i = 0; i < argc; ++i) {
    if (i > 0) command_text() += ' ';
    command_text() += i == 0 ? std::string("quendrill") : std::string(argv[i]);
  }
  CLI::App app;
  define_command_line(app);

  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    std::vector<std::string> commands;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
      known = known || command->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + command->get_name();
      commands.push_back(command->get_name());
    }
    if (!known) {
      say(std::string("unknown command '") + argv[1] + "'" + did_you_mean(argv[1], commands) +
          " (commands: " + names + ")");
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
    say(plain_message(e, app, command));
    std::cerr << usage_of(command) << '\n'
              << "Run '" << (used.empty() ? "quendrill" : "quendrill " + command.get_name())
              << " --help' for more information.\n";
    return status_usage;
  }
  return 0;
}

}  // namespace quendrill
