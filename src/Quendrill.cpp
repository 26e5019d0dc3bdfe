#include "Quendrill.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <new>
#include <ostream>
#include <system_error>

#include "GRSConvert.hpp"
#include "Legendre.hpp"
#include "LineReader.hpp"
#include "NormGravfd.hpp"
#include "PickRecord.hpp"
#include "RntGravFdpnm.hpp"
#include "output/ResultFile.hpp"

namespace quendrill {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Nearest integer, halves away from zero, clamped to the int range.
int nearest_int(double x) {
  const double r = std::round(x);
  if (!(r > INT_MIN)) return INT_MIN;
  if (!(r < INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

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

GrsVector reference_grs() {
  GrsVector GRS{};
  GRS[1] = grs_GM;
  GRS[2] = grs_a;
  GRS[3] = grs_J2;
  GRS[4] = grs_omega;
  ELLIPSOIDPARA(GRS);
  return GRS;
}

bool scan_model_records(const std::string& path,
                        const std::function<void(int n, int m, double C, double S)>& visit,
                        int& last_degree, bool* read_error, std::string* header) {
  LineReader in(path);
  std::string line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  bool have_last = false;
  if (in.next(line)) {
    if (header != nullptr) *header = line;
    while (in.next(line)) {
      if (trim_trailing_blanks(line).size() < 2) continue;
      PICKRECORD(line, KLN, REC, SN);
      if (SN < 4) continue;
      const int n = nearest_int(REC[1]);
      const int m = nearest_int(REC[2]);
      have_last = true;
      last_degree = n;
      visit(n, m, REC[3], REC[4]);
    }
  }
  if (read_error != nullptr) *read_error = in.error();
  return have_last;
}

void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN) {
  int last_degree = 0;
  const int limit = MAXN;
  const bool have_last = scan_model_records(
      path,
      [&](int n, int m, double C, double S) {
        if (n > limit || m > n || n < 1 || m < 0) return;
        CNM[cnm_index(n, m)] = C;
        SNM[cnm_index(n, m)] = S;
      },
      last_degree);
  if (!have_last || last_degree < 0) {
    MAXN = 0;
  } else if (last_degree < MAXN) {
    MAXN = last_degree;
  }
}

void format_field(double value, char field[12]) {
  const char* word = nullptr;
  if (std::isnan(value)) {
    word = "NaN";
  } else if (std::isinf(value)) {
    word = value > 0 ? "Infinity" : "-Infinity";
  }
  char buf[400];
  std::size_t len;
  if (word != nullptr) {
    len = std::strlen(word);
    std::memcpy(buf, word, len);
  } else {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    len = static_cast<std::size_t>(res.ptr - buf);
    if (len == 7 && std::memcmp(buf, "-0.0000", 7) == 0) {
      std::memmove(buf, buf + 1, 6);
      len = 6;
    }
  }
  if (len > 12) {
    std::memset(field, '*', 12);
    return;
  }
  std::memset(field, ' ', 12 - len);
  std::memcpy(field + (12 - len), buf, len);
}

void append_point_line(std::string& out, std::string_view record, const GvmVector& GVM) {
  out += trim_trailing_blanks(record);
  char field[12];
  for (int i = 1; i <= 9; ++i) {
    format_field(GVM[i], field);
    out.append(field, 12);
  }
  out += '\n';
}

NativePointReader::NativePointReader(const std::string& path) : in_(path) {
  std::string header;
  if (in_.next(header)) header_ = trim_trailing_blanks(header);
}

bool NativePointReader::read(PointBatch& batch, std::size_t max_points) {
  std::size_t added = 0;
  int KLN = 0;
  int SN = 0;
  while (added < max_points && in_.next(line_)) {
    PICKRECORD(line_, KLN, REC_, SN);
    if (SN < 4) continue;
    batch.add(std::string(trim_trailing_blanks(line_)), in_.line_number(),
              Triple{0, REC_[3], REC_[2], REC_[4]});
    ++added;
  }
  return added > 0;
}

void TextPointWriter::write(const PointBatch& batch) {
  text_.clear();
  for (std::size_t i = 0; i < batch.size(); ++i)
    append_point_line(text_, batch.text[i], batch.GVM[i]);
  if (!out_.write(text_)) throw OutputError("cannot write " + out_.path());
}

ReducedModel reduce_native_model(std::vector<double> CNM, std::vector<double> SNM, int MAXN,
                                 const GrsVector& GRS) {
  DjnVector DJN{};
  NORMDJN(GRS, DJN);
  CSTONORM(djn_degree, DJN, GRS, CNM, SNM);
  return ReducedModel{MAXN, std::move(CNM), std::move(SNM), GRS};
}

PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   PointEngine& engine,
                                   const std::function<void()>& header_written) {
  NativePointReader reader(point_path);
  ResultFile out(output_path);
  if (!out.is_open()) return PointLoopStatus::OutputNotCreated;
  if (!out.write(reader.header() + "\n")) return PointLoopStatus::OutputNotWritten;
  if (header_written) header_written();
  TextPointWriter writer(out);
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
    const GrsVector GRS = reference_grs();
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
    int KND = 1;
    if (model_file) ISMDCSFILE(*model_file, KND);
    if (KND > 0) {
      say(Message::M3);
      if (!model_file) status = -1;  // the input has ended: do not wait for more
      return;
    }
    say(Message::M4);
    load_model_coefficients(*model_file, CNM, SNM, MAXN);
    const ReducedModel model = reduce_native_model(std::move(CNM), std::move(SNM), MAXN, GRS);
    std::unique_ptr<PointEngine> engine;  // holds the Legendre arrays for degree MAXN
    try {
      engine = make_exact_engine(model, threads);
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
