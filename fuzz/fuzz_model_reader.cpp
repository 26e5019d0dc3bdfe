// The model readers, one target per format (MODEL_FORMAT: native, icgem, table, gsm) on the
// text itself, and `gzip` through read_model on a file (recognition and decompression
// included). The first byte chooses the options (gaps allowed, an epoch, a degree limit).
// A model either comes out whole (finite values, arrays of its kept degree, sorted
// intervals) or is refused with an InputError; nothing may claim more than the budget.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReader.hpp"
#include "formats/ModelReaderParts.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace quendrill;
using fuzz::check;

namespace {

void check_model(const LoadedModel& m, const ModelReadOptions& o) {
  check(m.kept_degree >= 0 && m.kept_degree <= m.max_degree, "0 <= kept degree <= degree");
  check(m.max_degree <= max_model_degree, "degree <= 50000");
  check(o.degree_limit < 0 || m.kept_degree <= o.degree_limit, "kept degree <= the limit");
  const std::size_t pairs = triangle_pairs(m.kept_degree);
  check(m.C.size() == pairs && m.S.size() == pairs, "arrays of the kept degree");
  check(m.sigma_C.empty() || (m.sigma_C.size() == pairs && m.sigma_S.size() == pairs),
        "sigma arrays empty or of the kept degree");
  for (std::size_t k = 0; k < pairs; ++k) {
    check(std::isfinite(m.C[k]) && std::isfinite(m.S[k]), "finite coefficients");
  }
  for (std::size_t k = 0; k < m.sigma_C.size(); ++k) {
    check(std::isfinite(m.sigma_C[k]) && std::isfinite(m.sigma_S[k]), "finite sigmas");
  }
  check(std::isfinite(m.C00), "finite C00");
  check(m.coefficient_count >= 0 && m.missing_pairs >= 0, "counts not negative");
  check(o.allow_gaps || m.missing_pairs == 0, "no missing pairs unless allowed");
  // (the heights of a topography need neither; a plain table states none unless told)
  check(m.product_type == "topography" ||
            (m.format_name == "table" && m.GM == 0 && m.radius == 0) ||
            (std::isfinite(m.GM) && m.GM > 0 && std::isfinite(m.radius) && m.radius > 0),
        "positive finite GM and radius, or none stated");
  for (std::size_t k = 0; k < m.validity_intervals.size(); ++k) {
    const EpochInterval& i = m.validity_intervals[k];
    check(i.begin_mjd < i.end_mjd, "intervals not empty");
    check(k == 0 || m.validity_intervals[k - 1].begin_mjd <= i.begin_mjd, "intervals sorted");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ModelReadOptions o;
  o.allow_gaps = (data[0] & 1) != 0;
  if ((data[0] & 2) != 0) o.epoch_mjd = 55197.0 + 37.0 * (data[0] >> 4);  // 2010 on
  if ((data[0] & 4) != 0) o.degree_limit = data[0] >> 3;
  o.memory_budget = std::uint64_t{64} << 20;
  o.threads = 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  LoadedModel model;
  try {
#ifdef MODEL_FORMAT_gzip
    const fuzz::MemoryFile file(data + 1, size - 1);
    model = read_model(file.path(), o);
#else
    model.tide_system = "unknown";
    model.norm = "fully_normalized";
    const ModelSource source{"fuzz", text, 0};
#if defined(MODEL_FORMAT_native)
    read_native_model(source, o, model);
#elif defined(MODEL_FORMAT_icgem)
    read_icgem_model(source, o, model);
#elif defined(MODEL_FORMAT_table)
    read_table_model(source, o, model);
#elif defined(MODEL_FORMAT_gsm)
    read_gsm_model(source, o, model);
#else
#error "MODEL_FORMAT_native, _icgem, _table, _gsm or _gzip"
#endif
#endif
  } catch (const InputError&) {
    return 0;  // refused, with a message
  }
  check_model(model, o);
  return 0;
}
