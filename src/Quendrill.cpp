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

#include "GRSConvert.hpp"
#include "Legendre.hpp"
#include "LineReader.hpp"
#include "NormGravfd.hpp"
#include "PickRecord.hpp"
#include "RntGravFdpnm.hpp"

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

// A result file written under a temporary name and renamed over its final name when the
// whole run succeeded.
class ResultFile {
 public:
  explicit ResultFile(const std::string& final_path) : final_path_(final_path) {
    const std::filesystem::path p(final_path);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    std::string templ = dir + "/." + p.filename().string() + ".XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) return;
    temp_path_ = buf.data();
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
      ::close(fd);
      std::remove(temp_path_.c_str());
      return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  }
  ~ResultFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_path_.empty()) std::remove(temp_path_.c_str());
  }
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  bool is_open() const { return file_ != nullptr; }
  bool write(std::string_view s) {
    if (!ok_) return false;
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) ok_ = false;
    return ok_;
  }
  // Flushes, closes and renames over the final name; false if anything failed.
  bool commit() {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0) ok_ = false;
    // mkstemp creates the file for its owner only; give it the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(::fileno(file_), 0666 & ~mask) != 0) ok_ = false;
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    if (!ok_) return false;
    if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return false;
    temp_path_.clear();
    return true;
  }

 private:
  std::string final_path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};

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

void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN) {
  LineReader in(path);
  std::string line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  bool have_last = false;
  int last_degree = 0;
  if (in.next(line)) {  // the header is dropped
    while (in.next(line)) {
      if (trim_trailing_blanks(line).size() < 2) continue;
      PICKRECORD(line, KLN, REC, SN);
      if (SN < 4) continue;
      const int n = nearest_int(REC[1]);
      const int m = nearest_int(REC[2]);
      have_last = true;
      last_degree = n;
      if (n > MAXN || m > n || n < 1 || m < 0) continue;
      CNM[cnm_index(n, m)] = REC[3];
      SNM[cnm_index(n, m)] = REC[4];
    }
  }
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

PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   int MAXN, std::span<const double> CNM,
                                   std::span<const double> SNM, const GrsVector& GRS,
                                   const std::function<void()>& header_written) {
  std::vector<double> PNM, DPT1, DPT2;
  PNM.assign(triangle_alloc(MAXN), 0.0);
  DPT1.assign(triangle_alloc(MAXN), 0.0);
  DPT2.assign(triangle_alloc(MAXN), 0.0);
  const double deg_to_rad = pi / 180.0;

  LineReader in(point_path);
  std::string line;
  in.next(line);  // the header
  ResultFile out(output_path);
  if (!out.is_open()) return PointLoopStatus::OutputNotCreated;
  std::string text(trim_trailing_blanks(line));
  text += '\n';
  if (!out.write(text)) return PointLoopStatus::OutputNotWritten;
  if (header_written) header_written();

  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  LegendreReuse reuse;
  Triple BLH{}, RLAT{};
  NfeVector NFE{};
  GvmVector GVM{};
  while (in.next(line)) {
    PICKRECORD(line, KLN, REC, SN);
    if (SN < 4) continue;
    BLH[1] = REC[3];
    BLH[2] = REC[2];
    BLH[3] = REC[4];
    BLH_RLAT(GRS, BLH, RLAT);
    GNORMALFD(BLH, NFE, GRS);
    const double GR = NFE[2];
    if (reuse.evaluate(RLAT[2])) {
      const double T = std::sin(RLAT[2] * deg_to_rad);
      BELPNMDT(PNM, DPT1, DPT2, MAXN, T);
    }
    RNTGRAVFDPNM(MAXN, RLAT, CNM, SNM, GVM, GRS, PNM, DPT1, DPT2, GR);
    GVM[9] = (GVM[6] + GVM[7]) + GVM[8];
    text.clear();
    append_point_line(text, line, GVM);
    if (!out.write(text)) return PointLoopStatus::OutputNotWritten;
  }
  if (!out.commit()) return PointLoopStatus::OutputNotWritten;
  return PointLoopStatus::Done;
}

int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding) {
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
    DjnVector DJN{};
    NORMDJN(GRS, DJN);
    CSTONORM(djn_degree, DJN, GRS, CNM, SNM);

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
      loop = compute_point_file(*point_file, "output.txt", MAXN, CNM, SNM, GRS,
                                [&] { say(Message::M7); });
    } catch (const std::bad_alloc&) {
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
