#include "grid/GridElements.hpp"

#include <algorithm>

#include "grid/GridGeometry.hpp"

namespace quendrill {

const GridElement& find_grid_element(std::string_view name) {
  for (const GridElement& e : grid_elements) {
    if (e.name == name) return e;
    if (name.size() == 1 && name[0] == static_cast<char>('0' + e.gvm)) return e;
  }
  std::string known;
  for (const GridElement& e : grid_elements)
    known += (known.empty() ? "" : ", ") + std::string(e.name);
  throw GridUsageError("unknown element '" + std::string(name) + "' (known: " + known +
                       ", or 1..9)");
}

std::vector<const GridElement*> parse_grid_elements(std::string_view list) {
  std::vector<const GridElement*> out;
  if (list.empty() || list == "all") {
    for (const GridElement& e : grid_elements) out.push_back(&e);
    return out;
  }
  while (true) {
    const std::size_t comma = list.find(',');
    const GridElement* e = &find_grid_element(list.substr(0, comma));
    if (std::find(out.begin(), out.end(), e) != out.end())
      throw GridUsageError("element '" + std::string(e->name) + "' is listed twice");
    out.push_back(e);
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace quendrill
