// Errors of the readers of input files, carrying the file and, where there is one, the
// line: "model.gfc:57: expected gfc n m C S".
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

}  // namespace quendrill
