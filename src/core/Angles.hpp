// Angles as people write them: decimal degrees (-13.0661, 13.0661E) or degrees, minutes
// and seconds in the common spellings: colon separated (52:22:48N, -13:03:58, 52:22.8),
// with marks (13d03'58"E, 52°22'48"N, 52°22′48″N, 13d03m58s, 52d22.8'), a sign in front or a
// hemisphere letter (N, S, E, W) in front or behind. The point files and the grid's -R
// read their angles here.
#pragma once

#include <string>
#include <string_view>

namespace quendrill {

enum class AngleAxis { longitude, latitude };

// True and `degrees` set when `text` is an angle of `axis`. False otherwise, with `error`
// empty when the text is not written as an angle at all, or telling what is wrong with one
// that is ("61 minutes: minutes and seconds lie below 60", "a latitude does not take the
// hemisphere letter E"). Minutes and seconds below 60, only the last part with a fraction,
// one sign at most (a sign and a hemisphere letter together are refused). The range of the
// value is the caller's to check.
bool parse_angle(std::string_view text, AngleAxis axis, double& degrees, std::string& error);

}  // namespace quendrill
