// The point-column reader of the command line (public API only): the first line of the
// input is a --columns list (none when it does not parse: the header line then names the
// columns, or the default ones apply), the first byte chooses the header and the strict
// mode, the rest is the point file. Every point passed on has finite coordinates and a latitude
// within +-90 degrees; records passed over are counted, the first ten kept.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "formats/ColumnPointReader.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace quendrill;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool header = (data[0] & 1) != 0;
  const bool strict = (data[0] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nl = rest.find('\n');
  const std::string list(rest.substr(0, std::min<std::size_t>(nl, 64)));
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  std::string error;
  PointFileOptions options;
  options.columns = parse_point_columns(list, error);
  options.has_header = header;
  options.strict = strict;
  const fuzz::MemoryFile file(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  try {
    ColumnPointReader reader(file.path(), options);
    PointBatch batch;
    long last_line = 0;
    while (reader.read(batch, 7)) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        const Geodetic& p = batch.points[i];
        check(std::isfinite(p.lat_deg) && std::isfinite(p.lon_deg) && std::isfinite(p.h_m),
              "finite coordinates");
        check(std::fabs(p.lat_deg) <= 90.0, "latitude within +-90 degrees");
        check(batch.line_no[i] > last_line, "line numbers increase");
        last_line = batch.line_no[i];
      }
      batch.clear();
    }
    check(reader.skipped_count() >= static_cast<long>(reader.first_skipped().size()) &&
              reader.first_skipped().size() <= 10,
          "skipped records counted, the first ten kept");
  } catch (const InputError&) {
    // --strict stops at the first record that cannot be computed; a header that names the
    // columns ambiguously
  } catch (const UsageError&) {
    // --columns that contradict the header's names
  }
  return 0;
}
