#include "cli/ModelLookup.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "cli/CommandLine.hpp"
#include "cli/Suggest.hpp"
#include "core/Errors.hpp"
#include "formats/ModelReader.hpp"

#ifndef QUENDRILL_INSTALLED_DATA_DIR
#define QUENDRILL_INSTALLED_DATA_DIR ""
#endif
#ifndef QUENDRILL_DATA_FROM_BIN
#define QUENDRILL_DATA_FROM_BIN ""
#endif
#ifndef QUENDRILL_SOURCE_DATA_DIR
#define QUENDRILL_SOURCE_DATA_DIR ""
#endif

namespace fs = std::filesystem;

namespace quendrill {

namespace {

std::string lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The name -m takes for a file: without a trailing .gz, then without .gfc.
std::string model_name_of(const std::string& file_name) {
  std::string name = file_name;
  for (const char* suffix : {".gz", ".gfc"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && lowercase(name.substr(name.size() - s.size())) == s)
      name.resize(name.size() - s.size());
  }
  return name;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The regular files of a folder, sorted by name; none when it cannot be read.
std::vector<fs::path> files_in(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_file(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// NAME, NAME.gfc.gz, NAME.gfc or NAME.gz in `folder`: the exact spelling first, then in
// any case.
std::string find_in_folder(const std::string& folder, const std::string& name) {
  const std::string candidates[] = {name, name + ".gfc.gz", name + ".gfc", name + ".gz"};
  for (const std::string& c : candidates) {
    const fs::path p = fs::path(folder) / c;
    if (is_file(p)) return p.string();
  }
  const std::vector<fs::path> files = files_in(folder);
  for (const std::string& c : candidates) {
    for (const fs::path& f : files)
      if (lowercase(f.filename().string()) == lowercase(c)) return f.string();
  }
  return {};
}

// The installed data folder relative to the running program's folder.
std::string data_folder_beside_program() {
  if (!*QUENDRILL_DATA_FROM_BIN) return {};
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (program.parent_path() / QUENDRILL_DATA_FROM_BIN).lexically_normal().string();
}

std::string where_looked() {
  std::string text;
  for (const DataFolder& f : data_folders()) {
    std::error_code ec;
    text += (text.empty() ? " " : ", ") + f.path + " (" + f.origin +
            (fs::is_directory(f.path, ec) ? "" : ", missing") + ")";
  }
  const char* env = std::getenv("QUENDRILL_DATA");
  if (env == nullptr || *env == '\0') text += "; $QUENDRILL_DATA is not set";
  return text;
}

}  // namespace

std::vector<DataFolder> data_folders() {
  std::vector<DataFolder> folders;
  if (const char* env = std::getenv("QUENDRILL_DATA")) {
    std::string list = env;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back({list.substr(start, end - start), "$QUENDRILL_DATA"});
      start = end + 1;
    }
  }
  // An installed program finds its data where the installation put it beside the program
  // (<prefix>/bin/../share/quendrill), also when the installation was moved or unpacked
  // under another prefix than the one it was built for (a Debian package).
  const std::string beside = data_folder_beside_program();
  std::error_code ec;
  if (!beside.empty() && fs::is_directory(beside, ec) &&
      !(*QUENDRILL_INSTALLED_DATA_DIR && fs::equivalent(beside, QUENDRILL_INSTALLED_DATA_DIR, ec)))
    folders.push_back({beside, "installed"});
  if (*QUENDRILL_INSTALLED_DATA_DIR) folders.push_back({QUENDRILL_INSTALLED_DATA_DIR, "installed"});
  if (*QUENDRILL_SOURCE_DATA_DIR) folders.push_back({QUENDRILL_SOURCE_DATA_DIR, "source tree"});
  return folders;
}

std::string find_model_file(const std::string& argument, bool quiet) {
  const bool by_default = argument.empty();
  const std::string name = by_default ? default_model_name : argument;
  if (!by_default && fs::exists(fs::path(name))) return name;
  if (!by_default && name.find('/') != std::string::npos) return name;
  for (const DataFolder& folder : data_folders()) {
    const std::string found = find_in_folder(folder.path, name);
    if (found.empty()) continue;
    if (by_default && !quiet) say("no model given (-m): using " + found);
    return found;
  }
  std::vector<std::string> known;
  for (const DataModel& m : data_models()) known.push_back(m.name);
  if (by_default)
    throw InputError(name,
                     "the default model is not installed; give a model with -m FILE. Looked in:" +
                         where_looked());
  throw InputError(name, "no such file, nor a model of that name in the data folders" +
                             did_you_mean(name, known) + ". Looked in:" + where_looked());
}

// The reason of an error about `path`, without the path: "line 3: ..." or "...".
std::string reason_of(const InputError& e, const std::string& path) {
  std::string what = e.what();
  if (what.rfind(path + ":", 0) != 0) return what;
  what.erase(0, path.size() + 1);
  const std::size_t colon = what.find(':');
  if (colon != std::string::npos && colon > 0 && what.find_first_not_of("0123456789") == colon)
    return "line " + what;
  return what.substr(what.rfind(' ', 0) == 0 ? 1 : 0);
}

std::vector<DataModel> data_models() {
  std::vector<DataModel> models;
  for (const DataFolder& folder : data_folders()) {
    for (const fs::path& file : files_in(folder.path)) {
      DataModel m;
      const std::string file_name = file.filename().string();
      m.name = model_name_of(file_name);
      m.path = file.string();
      std::error_code ec;
      m.bytes = fs::file_size(file, ec);
      const bool named_as_model = m.name != file_name;  // .gfc, .gfc.gz or .gz
      if (ec || m.bytes == 0) {
        // Nothing to read, or an entry of /proc whose reading might never end.
        if (!named_as_model) continue;
        m.damage = "empty file";
      } else {
        try {
          m.head = read_model_head(m.path);
        } catch (const InputError& e) {
          if (!named_as_model) continue;  // not a model (a README, a point file)
          m.damage = reason_of(e, m.path);
        }
      }
      for (const DataModel& earlier : models)
        m.shadowed = m.shadowed || lowercase(earlier.name) == lowercase(m.name);
      models.push_back(std::move(m));
    }
  }
  return models;
}

}  // namespace quendrill
