#include "cli/Suggest.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace quendrill {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

}  // namespace

int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  // d[i][j]: distance between the first i letters of a and the first j of b.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::optional<std::string> nearest_name(std::string_view word,
                                        const std::vector<std::string>& names) {
  if (word.empty()) return std::nullopt;
  const int allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
  int best = std::numeric_limits<int>::max();
  std::vector<const std::string*> nearest;
  for (const std::string& name : names) {
    const int d = edit_distance(word, name);
    if (d < best) {
      best = d;
      nearest.assign(1, &name);
    } else if (d == best && std::find_if(nearest.begin(), nearest.end(), [&](const auto* p) {
                              return *p == name;
                            }) == nearest.end()) {
      nearest.push_back(&name);
    }
  }
  if (best <= allowed && nearest.size() == 1) return *nearest.front();
  // An abbreviation of one name only.
  const std::string* prefix_of = nullptr;
  for (const std::string& name : names) {
    if (!starts_with_ignoring_case(name, word)) continue;
    if (prefix_of != nullptr && *prefix_of != name) return std::nullopt;
    prefix_of = &name;
  }
  if (prefix_of != nullptr) return *prefix_of;
  return std::nullopt;
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& names) {
  const std::optional<std::string> name = nearest_name(word, names);
  return name ? " (did you mean '" + *name + "'?)" : std::string();
}

}  // namespace quendrill
