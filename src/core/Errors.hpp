// The errors that cross layers, each ending a command with its own exit status:
//   InputError  a file that cannot be read or does not follow its format, with the file
//               and, where there is one, the line: "model.gfc:57: expected gfc n m C S";
//   OutputError a result that cannot be written ("cannot write out.csv: No space left");
//   UsageError  options that contradict each other or the input.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrill {

struct InputError : std::runtime_error {
  InputError(const std::string& path, long line, const std::string& what)
      : std::runtime_error(path + ":" + std::to_string(line) + ": " + what) {}
  InputError(const std::string& path, const std::string& what)
      : std::runtime_error(path + ": " + what) {}
};

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace quendrill
