// The command line of quendrill: subcommands built with CLI11, each registered by one call
// in run_command_line(). Batch mode speaks English; exit statuses: 0 success, 1 an input or
// output error (one message naming the file and line), 2 a usage error (with the usage
// line).
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace quendrill {

// Parses the arguments and runs the command they name; returns the exit status.
int run_command_line(int argc, const char* const* argv);

// The commands: each adds its subcommand to the application.
void register_compute_command(CLI::App& app);
void register_info_command(CLI::App& app);
void register_grid_command(CLI::App& app);
void register_elements_command(CLI::App& app);

// The usage line of a command ("quendrill compute -m MODEL ..."), shown by --help and
// after a usage error.
void set_command_usage(CLI::App& command, std::string usage);

// Runs a command's body: reports an InputError, OutputError or UsageError it throws on
// standard error and passes the exit status on to run_command_line.
void run_command(const CLI::App& command, const std::function<void()>& body);

// A line on standard error, prefixed with the program's name.
void say(const std::string& message);

// The command line as given, for the records of output files (netCDF history).
const std::string& invoked_command();

}  // namespace quendrill
