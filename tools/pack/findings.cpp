/*
 * Collects the findings of a check and renders them as text or JSON. Additions are stored as they
 * come, duplicates included; sorted() makes an ordered copy without repeats. Both reports and both
 * counts go through that copy, so the totals agree with the entries listed, whatever the order in
 * which checks ran. Each call sorts afresh, so a count taken between additions is current.
 */
#include "tools/pack/findings.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace raro::pack {

namespace {

const char* severityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        break;
    }
    return "note";
}

// Text order in which "page 10" comes after "page 9".
bool naturalLess(const std::string& a, const std::string& b)
{
    // The two positions move separately, because equal numbers can differ in length, as "07" and
    // "7" do.
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Strips leading zeros but keeps the last digit: for "000" the search finds nothing,
            // and the minimum limits the erase to two characters, leaving "0".
            na.erase(0, std::min(na.find_first_not_of('0'), na.size() - 1));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size() - 1));
            // Without leading zeros the longer run is the larger number, so "9" comes before "10".
            // Comparing digits as text also means that a very long run cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One text has run out, so the one with less left goes first: "results" before "results[0]".
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Reached when the texts differ at most in leading zeros. Plain comparison puts "a07" before
    // "a7", so different texts do not count as equal in the sort.
    return a < b;
}

bool findingLess(const Finding& a, const Finding& b)
{
    // Severities sort in the order of their enumerators, then file, place and message decide.
    if (a.severity != b.severity)
        return a.severity < b.severity;
    if (a.file != b.file)
        return naturalLess(a.file, b.file);
    if (a.where != b.where)
        return naturalLess(a.where, b.where);
    return a.message < b.message;
}

std::size_t countOf(const std::vector<Finding>& list, Severity severity)
{
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const Finding& f) { return f.severity == severity; }));
}

bool findingEqual(const Finding& a, const Finding& b)
{
    // The rule takes no part here or in findingLess, so findings that differ in nothing else merge
    // into one.
    return std::tie(a.severity, a.file, a.where, a.message) == std::tie(b.severity, b.file, b.where, b.message);
}

}

std::string Finding::line() const
{
    // Gives "error: a.plist:results[2]: text", or "error: a.plist: text" when where is empty. The
    // rule is left out and appears just in the JSON.
    return std::string(severityName(severity)) + ": " + file + (where.empty() ? "" : ":" + where) + ": " + message;
}

void Findings::error(const std::string& rule, const std::string& file, const std::string& where, const std::string& message)
{
    add({ Severity::Error, rule, file, where, message });
}

void Findings::warning(const std::string& rule, const std::string& file, const std::string& where, const std::string& message)
{
    add({ Severity::Warning, rule, file, where, message });
}

void Findings::note(const std::string& rule, const std::string& file, const std::string& where, const std::string& message)
{
    add({ Severity::Note, rule, file, where, message });
}

void Findings::add(Finding finding)
{
    m_findings.push_back(std::move(finding));
}

void Findings::append(const Findings& other)
{
    // Repeats that arise from joining two collections stay until sorted() drops them.
    m_findings.insert(m_findings.end(), other.m_findings.begin(), other.m_findings.end());
}

std::vector<Finding> Findings::sorted() const
{
    std::vector<Finding> list = m_findings;
    std::sort(list.begin(), list.end(), findingLess);
    // unique removes neighbours only, so the sort has to come first; it brings findings equal in
    // all four compared fields together.
    list.erase(std::unique(list.begin(), list.end(), findingEqual), list.end());
    return list;
}

std::size_t Findings::errors() const
{
    return countOf(sorted(), Severity::Error);
}

std::size_t Findings::warnings() const
{
    return countOf(sorted(), Severity::Warning);
}

std::string Findings::text() const
{
    std::string out;
    // Notes are listed too, though the summary counts just errors and warnings. Without findings
    // the text is "0 errors, 0 warnings".
    for (const auto& finding : sorted())
        out += finding.line() + "\n";
    // Always plural, so that scripts read the summary with one pattern.
    return out + std::to_string(errors()) + " errors, " + std::to_string(warnings()) + " warnings\n";
}

std::string Findings::json() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Passes the length along, so a zero byte in a message does not end it early.
    auto string = [&](const std::string& text) { writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size())); };
    writer.StartObject();
    writer.Key("findings");
    writer.StartArray();
    for (const auto& finding : sorted()) {
        writer.StartObject();
        writer.Key("severity");
        writer.String(severityName(finding.severity));
        writer.Key("rule");
        string(finding.rule);
        writer.Key("file");
        string(finding.file);
        writer.Key("where");
        // Written even when empty, so every entry has the same five keys.
        string(finding.where);
        writer.Key("message");
        string(finding.message);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("errors");
    writer.Uint64(errors());
    writer.Key("warnings");
    writer.Uint64(warnings());
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}
