// The nearest valid name to a misspelt one, for "did you mean" hints in usage errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrill {

// Edit distance between a and b, ignoring case: insertions, deletions, substitutions and
// transpositions of neighbours each count 1 (the optimal string alignment distance).
int edit_distance(std::string_view a, std::string_view b);

// The name of `names` nearest to `word` when it is near enough to be a slip of the keyboard
// (at most 1 edit for words of up to 4 letters, 2 up to 8, 3 beyond) or when `word` is the
// beginning of exactly one name; nullopt otherwise, and when two names are equally near.
std::optional<std::string> nearest_name(std::string_view word,
                                        const std::vector<std::string>& names);

// " (did you mean 'NAME'?)" for the nearest name, or "" when there is none.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& names);

}  // namespace quendrill
