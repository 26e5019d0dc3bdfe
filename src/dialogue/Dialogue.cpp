#include "dialogue/Dialogue.hpp"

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

std::optional<std::string> read_keyboard_value(std::istream& in) {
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
    }
    if (value.size() > record_len) value.resize(record_len);
    value.resize(trim_trailing_blanks(value).size());
    return value;
  }
  return std::nullopt;
}

PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   PointEngine& engine,
                                   const std::function<void()>& header_written) {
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
  return PointLoopStatus::Done;
}

int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding,
                 int threads) {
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
    const std::optional<std::string> model_file = read_keyboard_value(keyboard);
    // One reading of the file: ISMDCSFILE's recognition, then the coefficients; a file
    // whose records hold a value that is not a number is rejected like an unrecognised one.
    int KND = 1;
    if (model_file) KND = load_console_model(*model_file, CNM, SNM, MAXN);
    if (KND > 0) {
      say(Message::M3);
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
    const std::optional<std::string> point_file = read_keyboard_value(keyboard);
    KND = 1;
    if (point_file) ISPNTFILE(*point_file, 1, KND);
    if (KND > 0) {
      say(Message::M6);
      if (!point_file) status = -1;
      return;
    }
    PointLoopStatus loop;
    try {
      loop = compute_point_file(*point_file, "output.txt", *engine, [&] { say(Message::M7); });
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
