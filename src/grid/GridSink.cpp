#include "grid/GridSink.hpp"

#include <algorithm>
#include <stdexcept>

namespace quendrill {

std::span<const double> RowLayout::of(Element e, std::span<const double> values) const {
  const auto it = std::find(elements.begin(), elements.end(), e);
  if (it == elements.end()) throw std::logic_error("an element the row does not hold");
  const auto k = static_cast<std::size_t>(it - elements.begin());
  return values.subspan(k * static_cast<std::size_t>(nx), static_cast<std::size_t>(nx));
}

}  // namespace quendrill
