// Reading a global gravity field model in any of the formats the program knows, recognised
// from the content and not from the file name:
//   native   a header line "GM/1e14 a", then records n m C S (the console program's format);
//   icgem    the ICGEM format, icgem1.0 and icgem2.0 (Barthelmes & Foerste, "The ICGEM
//            format", GFZ Potsdam 2011, with the interval records of its 2.0 revision);
//   table    plain n m C S [sigmaC sigmaS] records without a header line.
// Any of them may be gzip-compressed. The result is the model as given (fully normalized,
// its own GM and radius); the command line reduces it for the engines (reduce()).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrill {

enum class ModelFormat { Native, Icgem, Table };

// Highest degree any reader accepts (a guard against a corrupt degree or max_degree).
inline constexpr int max_model_degree = 50000;

struct DetectedFormat {
  ModelFormat format = ModelFormat::Native;
  bool gzip = false;
};

// Looks at the first lines of the file (decompressed when it is gzip). Throws InputError
// for a missing, unreadable or empty file and for content of no known format.
DetectedFormat detect_model_format(const std::string& path);

struct ModelReadOptions {
  int degree_limit = -1;             // keep degrees up to this; -1: the model's own degree
  std::optional<double> epoch_mjd;   // evaluate time-variable terms at this Modified Julian Date
  std::optional<double> GM, radius;  // for plain tables (m^3/s^2, m)
  // What a plain table without GM or radius refers to: the normal ellipsoid's.
  double assumed_GM = 0, assumed_radius = 0;
};

struct LoadedModel {
  std::string path;
  DetectedFormat detected;
  std::string format_name;     // "native", "icgem1.0", "icgem2.0", "table"
  std::string model_name;      // modelname of an ICGEM header, else the file name
  double GM = 0.0;             // m^3/s^2: of the header or --gm, else the normal ellipsoid's
  double radius = 0.0;         // m
  std::string tide_system;     // as the header says, "unknown" otherwise
  std::string norm;            // the coefficients' normalization in the file
  int max_degree = 0;          // the model's own degree
  long coefficient_count = 0;  // distinct (n,m) with a value in the file
  double C00 = 0.0;            // the degree-0 coefficient, when the file has one
  // Fully normalized C(n,m), S(n,m) at cnm_index(n,m) for 1 <= n <= kept_degree (slot 0
  // unused), time-variable terms evaluated, not rescaled. kept_degree = min(degree limit,
  // max_degree);
  // a native model follows the console program's rule: the degree of its last record.
  int kept_degree = 0;
  std::vector<double> C, S;
  // Standard deviations of C and S at cnm_index(n,m) (sigmaC, sigmaS columns); empty when
  // the file has none.
  std::vector<double> sigma_C, sigma_S;
  std::string product_type = "gravity_field";  // of an ICGEM header
  int time_variable_records = 0;               // trnd/dot/acos/asin records in the file
  std::vector<std::string> notes;              // what the user should know about the reading
};

// Reads the model. Throws InputError (with file:line where there is one) for a file that
// cannot be read or does not follow its format.
LoadedModel read_model(const std::string& path, const ModelReadOptions& options);

// Degree variances c_n = sum over m of C(n,m)^2 + S(n,m)^2, n = 0 ... model.kept_degree (c_0 =
// C00^2), of the model as given.
std::vector<double> degree_variances(const LoadedModel& model);

// Modified Julian Date of a calendar date (proleptic Gregorian), nullopt for an invalid
// date. Days run from midnight; MJD 51544 is 2000-01-01.
std::optional<double> modified_julian_date(int year, int month, int day);

}  // namespace quendrill
