/*
 * Finds the known word closest to a mistyped one and words it as a question. didYouMean ranks the
 * words through nearestFirst, which scores each by editDistance, and then offers the best only if
 * it is close enough. Case is ignored throughout the scoring.
 */
#include "tools/cli/suggest.h"

#include <algorithm>
#include <cctype>

namespace raro::cli {

namespace {

// The casts matter: tolower is undefined for a negative char.
bool sameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}

std::size_t editDistance(const std::string& a, const std::string& b)
{
    // Optimal string alignment over three rows: the one before the previous is for swaps.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Turning an empty text into the first j letters takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = sameLetter(a[i - 1], b[j - 1]) ? 0 : 1;
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost });
            // Two neighbouring letters swapped cost one edit, not two: "hlep" is 1 away from
            // "help".
            if (i > 1 && j > 1 && sameLetter(a[i - 1], b[j - 2]) && sameLetter(a[i - 2], b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // The two swaps move each row back by one and leave the oldest to be overwritten, so the
        // finished row is in previous.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::vector<std::string> nearestFirst(const std::string& wanted, const std::vector<std::string>& known)
{
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const auto& word : known) {
        bool seen = std::any_of(scored.begin(), scored.end(), [&](const auto& held) { return held.second == word; });
        if (!seen)
            scored.emplace_back(editDistance(wanted, word), word);
    }
    // A stable sort keeps equally distant words in the order they were given.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& entry : scored)
        out.push_back(std::move(entry.second));
    return out;
}

std::string didYouMean(const std::string& wanted, const std::vector<std::string>& known)
{
    auto nearest = nearestFirst(wanted, known);
    if (nearest.empty())
        return "";
    // One edit is allowed for every three characters, dashes included, and at least one: "--stroe"
    // has 7, so 2.
    std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 3);
    return editDistance(wanted, nearest.front()) <= allowed ? "did you mean " + nearest.front() + "?" : "";
}

}
