#include "dialogue/Dialogue.hpp"

#include <filesystem>
#include <iostream>
#include <istream>
#include <new>
#include <ostream>
#include <system_error>

#include "core/Errors.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "engine/PointPipeline.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/LineReader.hpp"
#include "formats/NativeModelLoader.hpp"
#include "formats/NativePointReader.hpp"
#include "output/AtomicFile.hpp"
#include "output/TextPointWriter.hpp"

namespace quendrill {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> read_keyboard_value(std::istream& in, bool* cut_at_slash) {
  if (cut_at_slash != nullptr) *cut_at_slash = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) continue;  // an empty line: wait for the next one
    std::string value;
    const char c = line[i];
    if (c == '\'' || c == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == c) {
          if (i + 1 < line.size() && line[i + 1] == c) {
            value += c;  // a doubled mark stands for one
            ++i;
          } else {
            break;
          }
        } else {
          value += line[i];
        }
      }
    } else {
      while (i < line.size() && !is_blank(line[i]) && line[i] != ',' && line[i] != '/') {
        value += line[i++];
      }
      if (cut_at_slash != nullptr) *cut_at_slash = i < line.size() && line[i] == '/';
    }
    if (value.size() > record_len) value.resize(record_len);
    value.resize(trim_trailing_blanks(value).size());
    return value;
  }
  return std::nullopt;
}

PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   PointEngine& engine, const std::function<void()>& header_written,
                                   std::ostream& diagnostics) {
  NativePointReader reader(point_path);
  AtomicFile out(output_path);
  if (!out.is_open()) return PointLoopStatus::OutputNotCreated;
  if (!out.write(reader.header() + "\n")) return PointLoopStatus::OutputNotWritten;
  if (header_written) header_written();
  TextPointWriter writer(out, engine.elements());
  try {
    run_point_pipeline(reader, engine, writer);
  } catch (const OutputError&) {
    return PointLoopStatus::OutputNotWritten;
  }
  if (!out.commit()) return PointLoopStatus::OutputNotWritten;
  for (const SkippedRecord& r : reader.first_unrecognised()) {
    diagnostics << "quendrill: " << point_path << ":" << r.line << ": " << r.reason << '\n';
  }
  const long more =
      reader.unrecognised_count() - static_cast<long>(reader.first_unrecognised().size());
  if (more > 0) {
    diagnostics << "quendrill: " << point_path << ": " << more
                << " more records beyond the recogniser's bounds\n";
  }
  return PointLoopStatus::Done;
}

namespace {

// Why a file name typed in the dialogue was rejected, for `diagnostics`: the console texts
// cannot say it.
void explain_rejected(std::ostream& diagnostics, const char* what,
                      const std::optional<std::string>& name, bool cut_at_slash,
                      const char* expected) {
  if (!name) return;
  diagnostics << "quendrill: " << what << " '" << *name << "' ";
  std::error_code ec;
  const bool exists = !name->empty() && std::filesystem::exists(*name, ec);
  if (!exists) {
    diagnostics << "does not exist";
  } else {
    diagnostics << "is not " << expected;
  }
  if (cut_at_slash) {
    diagnostics << " (a name typed without quotation marks ends at '/': type an absolute "
                   "path or a path with folders in apostrophes, '/data/egm96.txt')";
  }
  diagnostics << '\n';
}

}  // namespace

int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding,
                 int threads, std::ostream* diagnostics_stream) {
  std::ostream& diagnostics = diagnostics_stream != nullptr ? *diagnostics_stream : std::cerr;
  auto say = [&](Message m) {
    console << ' ' << message_text(m, encoding) << '\n';
    console.flush();
  };
  int status = 1;
  [&] {
    int MAXN = max_degree_exact;
    std::vector<double> CNM, SNM;
    try {
      CNM.assign(triangle_alloc(MAXN), 0.0);
      SNM.assign(triangle_alloc(MAXN), 0.0);
    } catch (const std::bad_alloc&) {
      say(Message::M1);
      return;
    }
    say(Message::M2);
    bool cut = false;
    const std::optional<std::string> model_file = read_keyboard_value(keyboard, &cut);
    // One reading of the file: ISMDCSFILE's recognition, then the coefficients; a file
    // whose records hold a value that is not a number is rejected like an unrecognised one.
    int KND = 1;
    if (model_file) KND = load_console_model(*model_file, CNM, SNM, MAXN);
    if (KND > 0) {
      say(Message::M3);
      explain_rejected(diagnostics, "model file", model_file, cut,
                       "a model file of this program (line 1: GM/1e14 in 3.98 ... 3.99 and a "
                       "in 6378100 ... 6378140 m; then n m C S records; ICGEM files are read "
                       "by quendrill compute -m FILE)");
      if (!model_file) status = -1;  // the input has ended: do not wait for more
      return;
    }
    say(Message::M4);
    ReducedModel model;
    std::unique_ptr<PointEngine> engine;  // holds the Legendre arrays for degree MAXN
    try {
      model = reduce(CNM, SNM, MAXN, std::nullopt, program_ellipsoid());
      CNM = {};
      SNM = {};
      engine = make_exact_engine(model, console_elements(), threads);
    } catch (const std::bad_alloc&) {
      say(Message::M1);
      return;
    } catch (const std::system_error&) {  // no threads to be had
      say(Message::M1);
      return;
    }

    say(Message::M5);
    const std::optional<std::string> point_file = read_keyboard_value(keyboard, &cut);
    KND = 1;
    if (point_file) ISPNTFILE(*point_file, 1, KND);
    if (KND > 0) {
      say(Message::M6);
      explain_rejected(diagnostics, "point file", point_file, cut,
                       "a point file (a header line, then name lon lat h records: lon in "
                       "-180.1 ... 360.1, lat in -90.1 ... 90.1, checked in the first 1001)");
      if (!point_file) status = -1;
      return;
    }
    PointLoopStatus loop;
    try {
      loop = compute_point_file(
          *point_file, "output.txt", *engine, [&] { say(Message::M7); }, diagnostics);
    } catch (const std::bad_alloc&) {
      say(Message::M1);
      return;
    } catch (const std::system_error&) {
      say(Message::M1);
      return;
    }
    if (loop == PointLoopStatus::OutputNotCreated) {
      say(Message::OutputNotCreated);
      return;
    }
    if (loop == PointLoopStatus::OutputNotWritten) {
      say(Message::OutputNotWritten);
      return;
    }
    say(Message::M8);
    status = 0;
  }();
  say(Message::M9);
  if (status < 0) return 1;  // the keyboard input has ended already
  // Any integer ends the program; so does anything else, or the end of the input.
  (void)read_keyboard_value(keyboard);
  return status;
}

}  // namespace quendrill
