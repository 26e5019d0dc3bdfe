// The command line of quendrill: subcommands built with CLI11, each registered by one call
// in run_command_line(). Batch mode speaks English; exit statuses: 0 success, 1 an input or
// output error (one message naming the file and line), 2 a usage error (with the usage
// line).
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace quendrill {

// Parses the arguments and runs the command they name; returns the exit status.
int run_command_line(int argc, const char* const* argv);

// The whole command line on `app`: the program's description, --version, the commands with
// their options and usage lines; what --help shows and the man pages print (man/).
void define_command_line(CLI::App& app);

// The usage line of a command, without "Usage: " ("quendrill compute [-m MODEL] ...").
std::string usage_line(const CLI::App& command);

// The commands: each adds its subcommand to the application.
void register_compute_command(CLI::App& app);
void register_info_command(CLI::App& app);
void register_grid_command(CLI::App& app);
void register_elements_command(CLI::App& app);
void register_models_command(CLI::App& app);

// The usage line of a command ("quendrill compute -m MODEL ..."), shown by --help and
// after a usage error.
void set_command_usage(CLI::App& command, std::string usage);

// Runs a command's body: reports an InputError, OutputError or UsageError it throws on
// standard error and passes the exit status on to run_command_line.
void run_command(const CLI::App& command, const std::function<void()>& body);

// How much a command tells on standard error, as GMT's -V and -q: errors always; notes,
// the progress bar and the summary line unless quiet; details when verbose.
enum class Verbosity { quiet, normal, verbose };
// -q/--quiet and -V/--verbose, which every command takes.
void add_verbosity_flags(CLI::App& command);
Verbosity verbosity();
inline bool quiet() { return verbosity() == Verbosity::quiet; }

// A line on standard error, prefixed with the program's name: say() always (errors),
// note() unless quiet, detail() when verbose.
void say(const std::string& message);
void note(const std::string& message);
void detail(const std::string& message);

// The command line as given, for the records of output files (netCDF history).
const std::string& invoked_command();

// Validators with plain messages ("--threads: -1 is not a whole number 0 or above"), for
// options that take numbers; `what` names the kind of value in the message.
void check_whole_number(CLI::Option& option, long min, long max, const std::string& what);
void check_real_number(CLI::Option& option, double min, double max, const std::string& what);

// The value of an option that names a file, when it was given: an empty name is a usage
// error that says so ("-o: an empty file name; - writes standard output").
void check_file_name(const CLI::App& command, const std::string& option_name,
                     const std::string& value, bool dash_allowed);

}  // namespace quendrill
