// Models by name: `-m egm96` finds egm96.gfc.gz (or egm96.gfc, egm96.gz, egm96) in the
// data folders, and a command without -m uses EGM96, which comes with quendrill. The data
// folders, searched in this order:
//   1. the folders of $QUENDRILL_DATA (separated by ':');
//   2. the installed data folder (<prefix>/share/quendrill): the one beside the running
//      program (<bin>/../share/quendrill) when it exists, then the one of the prefix the
//      program was built for;
//   3. the data/ folder of the source tree the program was built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ModelReader.hpp"

namespace quendrill {

// The model used when a command is given none.
inline constexpr const char* default_model_name = "egm96";

struct DataFolder {
  std::string path;
  std::string origin;  // "$QUENDRILL_DATA", "installed", "source tree"
};

// The data folders in the order they are searched (whether they exist or not).
std::vector<DataFolder> data_folders();

// The file a model argument stands for: an existing file as it is; otherwise, for a name
// without a '/', the first NAME, NAME.gfc.gz, NAME.gfc or NAME.gz (any case) in the data
// folders. An empty argument stands for the default model; unless `quiet` a line on
// standard error says which file that is. Throws InputError for a name found nowhere,
// listing where it looked (and the nearest model name there); a path with a '/' is
// returned as it is, for the reader to report.
std::string find_model_file(const std::string& argument, bool quiet);

// A model file in a data folder.
struct DataModel {
  std::string name;          // the file name without .gz and .gfc: what -m takes
  std::string path;          // the file
  std::uintmax_t bytes = 0;  // its size
  bool shadowed = false;     // a folder searched earlier holds a model of the same name
  ModelHead head;            // what its header states (read_model_head)
  std::string damage;        // why its start cannot be read as a model; "" for none
};

// The regular files of the data folders that look like models, in search order: those whose
// start read_model_head accepts, and those named like one (.gfc, .gfc.gz, .gz) whose start
// it refuses, with the reason in `damage`. Only regular files are opened (no FIFOs or
// devices), files of size 0 (empty, or /proc-like entries) not at all, and of each file
// at most its first model_head_bytes.
std::vector<DataModel> data_models();

}  // namespace quendrill
