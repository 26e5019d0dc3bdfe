// Reading a global gravity field model in any of the formats the program knows, recognised
// from the content and not from the file name:
//   native   a header line "GM/1e14 a", then records n m C S (the console program's format);
//   icgem    the ICGEM format, icgem1.0 and icgem2.0 (Barthelmes & Foerste, "The ICGEM
//            format", GFZ Potsdam 2011, with the interval records of its 2.0 revision);
//   table    plain n m C S [sigmaC sigmaS] records without a header line;
//   gsm      GRACE / GRACE-FO Level-2 GSM files: a YAML header, then GRCOF2 records.
// Any of them may be gzip-compressed. The file is read once, into memory (a regular file is
// mapped), and parsed on several threads. The result is the model as given (fully
// normalized, its own GM and radius); the command line reduces it for the engines.
//
// A model is complete or refused: every record has the fields its header implies, the file
// does not end inside a record, no (n,m) is given twice, no pair below the model's degree
// (from degree 2) is missing unless gaps are allowed, every value is a finite number, and
// GM and radius are those of an Earth model. Memory is claimed only after the degree has
// been checked against the records the file holds and against a memory budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"

namespace quendrill {

enum class ModelFormat { Native, Icgem, Table, Gsm };

// Highest degree any reader accepts (a guard against a corrupt degree or max_degree).
inline constexpr int max_model_degree = 50000;
// The longest line a model file may hold (the console program's records need 800
// characters; ICGEM comment lines a few hundred).
inline constexpr std::size_t model_line_limit = 80000;

struct DetectedFormat {
  ModelFormat format = ModelFormat::Native;
  bool gzip = false;
};

// Reads the file and recognises its format (decompressing it when it is gzip). Throws
// InputError for a missing, unreadable or empty file, for a format the program names but
// does not read (PDS SHADR tables, SHM files, PDS labels) and for content of no known
// format.
DetectedFormat detect_model_format(const std::string& path);

// What the start of a model file tells without reading the file whole (a listing of the
// data folders): its format, and the degree and tide system its header states.
struct ModelHead {
  DetectedFormat detected;
  int max_degree = -1;  // -1: not known without reading further (see read_model_head)
  std::string tide_system = "unknown";
};

// The most bytes of a model's (decompressed) text read_model_head reads.
inline constexpr std::size_t model_head_bytes = std::size_t{1} << 16;

// Reads at most model_head_bytes of the text of a regular file (gzip content decompressed
// only that far) and checks what these bytes hold: an ICGEM or GSM header as their readers
// check it; a native or plain-table file whose whole text lies within the bound is read as
// read_model reads it, a larger one gives no degree. Throws InputError for anything that is
// not a regular file (without reading it), an empty or unreadable file, damaged gzip data,
// content of no known format and a damaged header.
ModelHead read_model_head(const std::string& path);

struct ModelReadOptions {
  int degree_limit = -1;             // keep degrees up to this; -1: the model's own degree
  std::optional<double> epoch_mjd;   // evaluate time-variable terms at this Modified Julian Date
  std::optional<double> GM, radius;  // stated for a plain table (m^3/s^2, m)
  // Pairs missing below the model's degree are read as 0 with a note instead of refusing
  // the model.
  bool allow_gaps = false;
  // The most bytes the reading may claim (text held in memory and coefficient arrays);
  // 0: default_memory_budget().
  std::uint64_t memory_budget = 0;
  int threads = 1;  // threads that parse the records
};

// A time span [begin, end) in Modified Julian Days.
struct EpochInterval {
  double begin_mjd = 0.0, end_mjd = 0.0;
  bool operator==(const EpochInterval&) const = default;
};

struct LoadedModel {
  std::string path;
  DetectedFormat detected;
  std::string format_name;  // "native", "icgem1.0", "icgem2.0", "table", "gsm"
  std::string model_name;   // modelname of an ICGEM header, else the file name
  // GM (m^3/s^2) and reference radius (m) as the file (or --gm, --radius) states them; 0
  // where nothing states them (a plain table): coefficient_scale() says what is then used.
  double GM = 0.0;
  double radius = 0.0;
  std::string tide_system;     // as the header says, "unknown" otherwise
  std::string norm;            // the coefficients' normalization in the file
  int max_degree = 0;          // the model's own degree
  long coefficient_count = 0;  // distinct (n,m) with a value in the file
  long missing_pairs = 0;      // pairs of degrees 2 ... max_degree without a record (allowed gaps)
  double C00 = 0.0;            // the degree-0 coefficient, when the file has one
  // Fully normalized C(n,m), S(n,m) at cnm_index(n,m) for 1 <= n <= kept_degree (slot 0
  // unused), time-variable terms evaluated, not rescaled. kept_degree = min(degree limit,
  // max_degree); a native model follows the console program's rule: the degree of its last
  // record.
  int kept_degree = 0;
  std::vector<double> C, S;
  // Standard deviations of C and S (converted to full normalization like them) at
  // cnm_index(n,m), 0 <= n <= kept_degree; empty when the file has none.
  std::vector<double> sigma_C, sigma_S;
  std::string sigma_kind;  // "formal" or "calibrated" (ICGEM errors), "" when none
  std::string product_type = "gravity_field";  // of an ICGEM header (or "topography")
  // Time: the epoch at which the time-variable terms were evaluated (--epoch); the
  // reference epochs t0 of icgem1.0 gfct records (without --epoch the coefficients are
  // those of these epochs); the validity intervals of icgem2.0 records, or of the data of a
  // GSM file, in time order.
  std::optional<double> epoch_mjd;
  std::vector<double> reference_epochs_mjd;
  std::vector<EpochInterval> validity_intervals;
  int time_variable_records = 0;   // trnd/dot/acos/asin records in the file
  std::vector<std::string> notes;  // what the user should know about the reading
};

// Reads the model. Throws InputError (with file:line where there is one) for a file that
// cannot be read, does not follow its format, is incomplete, or needs more memory than
// the budget.
LoadedModel read_model(const std::string& path, const ModelReadOptions& options);

// The one rule for what GM and reference radius the coefficients of `model` refer to when
// they are used with the normal field of `normal`: those the model states (ICGEM and GSM
// headers, the native header, --gm and --radius of a plain table); the normal ellipsoid's
// where a plain table states none (a note of the reader says so); and nullopt, the
// coefficients taken as they are, for a native model used with the program's own
// ellipsoid, whose header the console program only range-tests. Every command, the
// dialogue's model path and the Python module rescale through it.
std::optional<ModelScale> coefficient_scale(const LoadedModel& model, const Ellipsoid& normal);

// The GM and the reference radius of the Earth's models and normal ellipsoids: within 1 %
// of 3.986e14 m^3/s^2 and of 6378137 m. A model whose header states others is refused, and
// so is such a normal ellipsoid (--ellipsoid a,f,GM,omega).
bool is_earth_GM(double GM);
bool is_earth_radius(double radius);

// Degree variances c_n = sum over m of C(n,m)^2 + S(n,m)^2, n = 0 ... model.kept_degree (c_0 =
// C00^2), of the model as given.
std::vector<double> degree_variances(const LoadedModel& model);

// Modified Julian Date of a calendar date (proleptic Gregorian), nullopt for an invalid
// date. Days run from midnight; MJD 51544 is 2000-01-01.
std::optional<double> modified_julian_date(int year, int month, int day);

// An MJD as "YYYY-MM-DD", or "YYYY-MM-DD hh:mm" when it is not at midnight.
std::string epoch_text(double mjd);

}  // namespace quendrill
