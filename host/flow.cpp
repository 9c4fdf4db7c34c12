/*
 * Turns a flow script into a list of checked commands, handing over none of them unless the whole
 * script is well formed. parseFlow trims each line, takes its first word as the verb, looks that
 * up in the caller's table and passes the remainder to parseArguments. There the table's argument
 * shape selects how the words are checked and which of the command's text, json, file and numbers
 * fields are filled. parseArguments reports through its returned string, where empty means
 * success.
 */
#include "host/flow.h"

#include "engine/services/json_text.h"
#include "src/app/screen_catalog.h"
#include "src/popups/popup_factory.h"
#include "tools/devserver/demo_server.h"
#include "tools/cli/command_line.h"
#include "tools/cli/suggest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace raro::sim {

namespace {

constexpr double kMaxCount = 1e9;
constexpr double kMaxWholeNumber = 2e9; // within an int

std::string trim(const std::string& text)
{
    // The carriage return counts as a blank because getline leaves it on lines that end in CRLF;
    // without this it would become part of the last argument.
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits off the first word; rest gets the remainder with its leading blanks removed.
std::string firstWord(const std::string& text, std::string& rest)
{
    // Expects text without leading blanks, as trim leaves it; a leading blank would give an empty
    // first word.
    auto end = text.find_first_of(" \t");
    if (end == std::string::npos) {
        rest.clear();
        return text;
    }
    rest = trim(text.substr(end));
    return text.substr(0, end);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The whole word must be a number: strtod stops at the first character it can't use, so "12px"
// fails the end check. Exponents pass, so "1e3" is 1000, while "inf", "nan" and an overflowing
// "1e999" fail the finite check. The value may be overwritten even when the result is false.
bool toNumber(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

bool toCoordinate(const std::string& word, double& value)
{
    return toNumber(word, value) && std::fabs(value) <= kMaxCoordinate;
}

// Wholeness is judged by value, not spelling: "3.0" and "1e3" are counts, "2.5" and "-1" are not.
bool toCount(const std::string& word, double& value)
{
    return toNumber(word, value) && value >= 0 && value == std::floor(value) && value <= kMaxCount;
}

bool toSeconds(const std::string& word, double& value)
{
    return toNumber(word, value) && value > 0 && value <= kMaxWaitSeconds;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

const std::string kSecondsRange = "positive seconds up to " + cli::numberText(kMaxWaitSeconds);
const std::string kCoordinates = "design points from -" + cli::numberText(kMaxCoordinate) + " to " + cli::numberText(kMaxCoordinate);

// Parses one command's arguments; returns "" or the reason they are malformed.
std::string parseArguments(Arguments shape, FlowCommand& command, const std::string& rest)
{
    const std::string& verb = command.verb;
    auto list = words(rest);
    double value = 0;
    switch (shape) {
    case Arguments::None:
        return list.empty() ? "" : verb + " takes no arguments";
    case Arguments::Count:
        if (list.size() != 1 || !toCount(list[0], value))
            return verb + " takes one whole number from 0 to " + cli::numberText(kMaxCount);
        command.numbers = { value };
        return "";
    case Arguments::WholeNumber:
        if (list.size() != 1 || !toNumber(list[0], value) || value != std::floor(value) || std::fabs(value) > kMaxWholeNumber)
            return verb + " takes one whole number";
        command.numbers = { value };
        return "";
    case Arguments::Point:
        // Stops at the first bad coordinate, leaving numbers short, so the size test below catches
        // bad words as well as a wrong word count: "10 x" stores one number and is refused.
        for (const auto& word : list) {
            if (!toCoordinate(word, value))
                break;
            command.numbers.push_back(value);
        }
        if (list.size() != 2 || command.numbers.size() != 2)
            return verb + " takes X Y in " + kCoordinates;
        return "";
    case Arguments::Drag:
        if (list.size() != 4 && list.size() != 5)
            return verb + " takes X1 Y1 X2 Y2 [FRAMES]";
        for (std::size_t i = 0; i < 4; ++i) {
            if (!toCoordinate(list[i], value))
                return verb + " takes X1 Y1 X2 Y2 [FRAMES] in " + kCoordinates;
            command.numbers.push_back(value);
        }
        // When FRAMES is omitted, numbers holds just the four coordinates; no default is filled in
        // here, so whoever runs the command must check the size.
        if (list.size() == 5) {
            if (!toCount(list[4], value) || value < 1)
                return verb + " FRAMES must be a whole number from 1 to " + cli::numberText(kMaxCount);
            command.numbers.push_back(value);
        }
        return "";
    case Arguments::Text:
        if (rest.empty())
            return verb + " takes a name, text or file";
        command.text = rest;
        return "";
    case Arguments::TextThenSeconds:
        if (list.empty())
            return verb + " takes a screen name and optional seconds";
        command.text = rest;
        // A trailing number counts as seconds only after at least one other word: "Main Menu 2.5"
        // gives the text "Main Menu" and 2.5, while a lone "7" stays the name. Once the last word
        // is a number it must be in range; "Menu 0" is an error, not a name.
        if (list.size() >= 2 && toNumber(list.back(), value)) {
            if (!toSeconds(list.back(), value))
                return verb + " seconds must be " + kSecondsRange;
            command.numbers = { value };
            // rfind cuts at the last occurrence, so "Level 2 2" keeps "Level 2" as the name.
            command.text = trim(rest.substr(0, rest.rfind(list.back())));
        }
        return "";
    case Arguments::Seconds:
        if (list.size() > 1 || (list.size() == 1 && !toSeconds(list[0], value)))
            return verb + " takes optional " + kSecondsRange;
        if (list.size() == 1)
            command.numbers = { value };
        return "";
    case Arguments::ScreenClass: {
        auto names = app::screenNames();
        // The entire remainder must equal a screen name exactly, including case, so an extra word
        // makes it unknown.
        if (rest.empty() || std::find(names.begin(), names.end(), rest) == names.end())
            return (rest.empty() ? verb + " takes a screen class" : "unknown screen '" + rest + "'") + "; the screens are " + joined(names);
        command.text = rest;
        return "";
    }
    case Arguments::Popup: {
        std::string description;
        std::string factory = firstWord(rest, description);
        auto names = app::PopupFactory::names();
        // Only the factory name is checked; the description may be empty and is stored as it
        // stands.
        if (factory.empty() || std::find(names.begin(), names.end(), factory) == names.end())
            return verb + " takes one of the popup factories (" + joined(names) + ") and an optional description";
        command.text = factory;
        command.json = description;
        return "";
    }
    case Arguments::ServerFault: {
        std::string fault;
        std::string path = firstWord(rest, fault);
        devserver::Fault named;
        // "none" is accepted before the lookup because it is not passed to faultNamed. The
        // looked-up fault only proves that the name is known; the command keeps the name itself in
        // json.
        if (path.empty() || (fault != "none" && !devserver::faultNamed(fault, named)))
            return verb + " takes PATH FAULT, FAULT one of none, " + devserver::faultNames();
        command.text = path;
        command.json = fault;
        return "";
    }
    case Arguments::UrlThenFile: {
        std::string file;
        std::string url = firstWord(rest, file);
        // rfind with position 0 matches only at the start, making this a case-sensitive prefix
        // test. The file name may contain spaces, the URL may not.
        if (file.empty() || (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0))
            return verb + " takes URL FILE, the URL starting with http:// or https://";
        command.text = url;
        command.file = file;
        return "";
    }
    case Arguments::Bridge: {
        std::string json;
        std::string method = firstWord(rest, json);
        if (method.empty() || json.empty())
            return verb + " takes METHOD JSON";
        // The parsed value is dropped after the check and the text is kept, so a malformed message
        // is reported with its script line.
        if (const Result<Variant> parsed = parseJsonText(json); !parsed)
            return verb + " parameters are not JSON: " + parsed.error();
        command.text = method;
        command.json = json;
        return "";
    }
    }
    // Reached only when the shape is outside the enum, since each case above returns.
    return "unknown argument shape";
}

std::string unknownVerb(const std::string& verb, const std::vector<VerbSyntax>& verbs)
{
    std::vector<std::string> names;
    for (const auto& known : verbs)
        names.emplace_back(known.name);
    std::string hint = cli::didYouMean(verb, names);
    return "unknown command '" + verb + "'" + (hint.empty() ? "" : "; " + hint);
}

}

FlowParseResult parseFlow(const std::string& script, const std::vector<VerbSyntax>& verbs)
{
    FlowParseResult result;
    std::istringstream in(script);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        // Counted before comments and blank lines are skipped, so a reported line matches the
        // script as an editor shows it.
        ++number;
        std::string line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::string rest;
        FlowCommand command;
        command.verb = firstWord(line, rest);
        command.line = number;
        command.source = line;
        auto known = std::find_if(verbs.begin(), verbs.end(), [&](const VerbSyntax& verb) { return command.verb == verb.name; });
        std::string error = known == verbs.end() ? unknownVerb(command.verb, verbs) : parseArguments(known->arguments, command, rest);
        if (!error.empty()) {
            result.ok = false;
            result.errorLine = number;
            result.error = error;
            // Commands parsed before the fault are discarded, so a caller that overlooks ok still
            // can't run half a script.
            result.commands.clear();
            return result;
        }
        result.commands.push_back(std::move(command));
    }
    return result;
}

// The blank between the numbers lets a Point command read the result back, to the tenth kept here:
// 12.34 and 5 give "12.3 5.0".
std::string flowPoint(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f", static_cast<double>(x), static_cast<double>(y));
    return text;
}

}
