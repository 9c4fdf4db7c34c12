#include "host/flow.h"

#include "engine/services/json_text.h"
#include "src/app/screen_catalog.h"
#include "src/popups/popup_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace raro::sim {

namespace {

std::string trim(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits off the first word; rest gets the remainder with its leading blanks removed.
std::string firstWord(const std::string& text, std::string& rest)
{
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

bool toNumber(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

bool toCount(const std::string& word, double& value)
{
    return toNumber(word, value) && value >= 0 && value == std::floor(value) && value <= 1e9;
}

struct Spec {
    const char* name;
    FlowVerb verb;
};

const Spec kSpecs[] = {
    { "frames", FlowVerb::Frames }, { "wait_screen", FlowVerb::WaitScreen }, { "wait_idle", FlowVerb::WaitIdle },
    { "tap", FlowVerb::Tap }, { "tap_tag", FlowVerb::TapTag }, { "touch", FlowVerb::Touch }, { "drag", FlowVerb::Drag },
    { "back", FlowVerb::Back }, { "key", FlowVerb::Key }, { "background", FlowVerb::Background },
    { "foreground", FlowVerb::Foreground }, { "bridge", FlowVerb::Bridge }, { "show", FlowVerb::Show },
    { "dump", FlowVerb::Dump }, { "assert_screen", FlowVerb::AssertScreen }, { "assert_visible", FlowVerb::AssertVisible },
    { "assert_text", FlowVerb::AssertText }, { "screenshot", FlowVerb::Screenshot }, { "popup", FlowVerb::Popup },
};

// Parses one command's arguments; returns "" or the reason it is malformed.
std::string parseArguments(FlowCommand& command, const std::string& rest)
{
    auto list = words(rest);
    double value = 0;
    switch (command.verb) {
    case FlowVerb::Frames:
        if (list.size() != 1 || !toCount(list[0], value))
            return "frames takes one whole number of frames";
        command.numbers = { value };
        return "";
    case FlowVerb::WaitScreen: {
        if (list.empty())
            return "wait_screen takes a screen name and optional seconds";
        std::string name = rest;
        if (list.size() >= 2 && toNumber(list.back(), value)) {
            if (value <= 0)
                return "wait_screen seconds must be positive";
            command.numbers = { value };
            name = trim(rest.substr(0, rest.rfind(list.back())));
        }
        command.text = name;
        return "";
    }
    case FlowVerb::WaitIdle:
        if (list.size() > 1 || (list.size() == 1 && (!toNumber(list[0], value) || value <= 0)))
            return "wait_idle takes optional positive seconds";
        if (list.size() == 1)
            command.numbers = { value };
        return "";
    case FlowVerb::Tap:
    case FlowVerb::AssertScreen:
    case FlowVerb::AssertVisible:
    case FlowVerb::AssertText:
    case FlowVerb::Dump:
    case FlowVerb::Screenshot:
        if (rest.empty())
            return "a name, text or file is missing";
        command.text = rest;
        return "";
    case FlowVerb::Show:
        if (rest.empty())
            return "show takes a screen class";
        {
            auto names = app::screenNames();
            if (std::find(names.begin(), names.end(), rest) == names.end())
                return "unknown screen '" + rest + "'";
        }
        command.text = rest;
        return "";
    case FlowVerb::TapTag:
    case FlowVerb::Key:
        if (list.size() != 1 || !toNumber(list[0], value) || value != std::floor(value) || std::fabs(value) > 2e9)
            return "takes one whole number";
        command.numbers = { value };
        return "";
    case FlowVerb::Touch:
        if (list.size() != 2 || !toNumber(list[0], value))
            return "touch takes X Y";
        command.numbers = { value };
        if (!toNumber(list[1], value))
            return "touch takes X Y";
        command.numbers.push_back(value);
        return "";
    case FlowVerb::Drag:
        if (list.size() != 4 && list.size() != 5)
            return "drag takes X1 Y1 X2 Y2 [FRAMES]";
        for (std::size_t i = 0; i < 4; ++i) {
            if (!toNumber(list[i], value))
                return "drag takes X1 Y1 X2 Y2 [FRAMES]";
            command.numbers.push_back(value);
        }
        if (list.size() == 5) {
            if (!toCount(list[4], value) || value < 1)
                return "drag FRAMES must be a whole number of at least 1";
            command.numbers.push_back(value);
        }
        return "";
    case FlowVerb::Back:
    case FlowVerb::Background:
    case FlowVerb::Foreground:
        return list.empty() ? "" : "takes no arguments";
    case FlowVerb::Popup: {
        std::string description;
        std::string factory = firstWord(rest, description);
        auto names = app::PopupFactory::names();
        if (factory.empty() || std::find(names.begin(), names.end(), factory) == names.end())
            return "popup takes one of the popup factories (createVersionUpdatePopup, ...) and an optional description";
        command.text = factory;
        command.json = description;
        return "";
    }
    case FlowVerb::Bridge: {
        std::string json;
        std::string method = firstWord(rest, json);
        if (method.empty() || json.empty())
            return "bridge takes METHOD JSON";
        Variant parsed;
        std::string error;
        if (!parseJsonText(json, parsed, error))
            return "bridge parameters are not JSON: " + error;
        command.text = method;
        command.json = json;
        return "";
    }
    }
    return "unknown command";
}

}

FlowParseResult parseFlow(const std::string& script)
{
    FlowParseResult result;
    std::istringstream in(script);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        std::string line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::string rest;
        std::string verb = firstWord(line, rest);
        FlowCommand command;
        command.line = number;
        command.source = line;
        bool known = false;
        for (const auto& spec : kSpecs) {
            if (verb == spec.name) {
                command.verb = spec.verb;
                known = true;
                break;
            }
        }
        std::string error = known ? parseArguments(command, rest) : "unknown command '" + verb + "'";
        if (!error.empty()) {
            result.ok = false;
            result.errorLine = number;
            result.error = error;
            result.commands.clear();
            return result;
        }
        result.commands.push_back(std::move(command));
    }
    return result;
}

}
