// Near misses for messages: the known words nearest to a mistyped one ("did you mean tap?").
#pragma once

#include <string>
#include <vector>

namespace raro::cli {

// How many one-character edits (insert, remove, replace, swap two neighbours) turn one word into
// the other, ignoring case.
std::size_t editDistance(const std::string& a, const std::string& b);
// The known words, each once, nearest to wanted first; equally near ones keep their order.
std::vector<std::string> nearestFirst(const std::string& wanted, const std::vector<std::string>& known);
// "did you mean WORD?" for the nearest known word close enough to be a typo of wanted (at most a
// third of its letters wrong, and at least one edit allowed); "" when none is.
std::string didYouMean(const std::string& wanted, const std::vector<std::string>& known);

}
