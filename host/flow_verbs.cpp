#include "host/flow_verbs.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"
#include "host/scene_dump.h"
#include "src/app/screen_catalog.h"
#include "src/core/view_manager.h"
#include "src/popups/popup_factory.h"
#include "tools/cli/command_line.h"

#include <algorithm>
#include <fstream>

namespace raro::sim {

namespace {

constexpr int kDragDefaultFrames = 10;
constexpr double kDefaultWaitSeconds = 30;

using Handler = Outcome (*)(Simulator&, const FlowCommand&, std::string& failure);

struct FlowVerb {
    VerbSyntax syntax;
    Handler run;
};

Scene* runningScene()
{
    return SceneRunner::shared().getRunningScene();
}

std::string runningScreen()
{
    return screenNameOf(runningScene());
}

Node* shownNamed(const std::string& name)
{
    return frontMostShown(runningScene(), [&](const Node& node) { return node.getName() == name; });
}

double waitSeconds(const FlowCommand& command)
{
    return command.numbers.empty() ? kDefaultWaitSeconds : command.numbers[0];
}

Outcome touchAndRelease(Simulator& sim, Vec2 point)
{
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, point);
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, point);
    return sim.runFrames(1);
}

Outcome pressKey(Simulator& sim, KeyCode code)
{
    EventDispatcher::shared().queueKey(code, true);
    EventDispatcher::shared().queueKey(code, false);
    return sim.runFrames(1);
}

Outcome failWith(std::string& failure, std::string reason)
{
    failure = std::move(reason);
    return Outcome::Failed;
}

const FlowVerb kVerbs[] = {
    { { "frames", Arguments::Count },
      [](Simulator& sim, const FlowCommand& c, std::string&) { return sim.runFrames(static_cast<long>(c.numbers[0])); } },
    { { "wait_screen", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          return sim.runUntil([&] { return runningScreen() == c.text; }, waitSeconds(c), "screen " + c.text, failure);
      } },
    { { "wait_idle", Arguments::Seconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          return sim.runUntil([] { return !SceneRunner::shared().hasWorkInFlight(); }, waitSeconds(c), "idle network", failure);
      } },
    { { "tap", Arguments::Text },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) { return sim.tapAt(shownNamed(c.text), "named '" + c.text + "'", failure); } },
    { { "tap_tag", Arguments::WholeNumber },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          int tag = static_cast<int>(c.numbers[0]);
          return sim.tapAt(frontMostShown(runningScene(), [&](const Node& node) { return node.getTag() == tag; }),
                           "with tag " + std::to_string(tag), failure);
      } },
    { { "touch", Arguments::Point },
      [](Simulator& sim, const FlowCommand& c, std::string&) {
          return touchAndRelease(sim, Vec2(static_cast<float>(c.numbers[0]), static_cast<float>(c.numbers[1])));
      } },
    { { "drag", Arguments::Drag },
      [](Simulator& sim, const FlowCommand& c, std::string&) {
          const auto& n = c.numbers;
          Vec2 from(static_cast<float>(n[0]), static_cast<float>(n[1]));
          Vec2 to(static_cast<float>(n[2]), static_cast<float>(n[3]));
          int steps = n.size() > 4 ? static_cast<int>(n[4]) : kDragDefaultFrames;
          EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, from);
          Outcome outcome = sim.runFrames(1);
          for (int i = 1; i <= steps && outcome == Outcome::Continue; ++i) {
              float t = static_cast<float>(i) / static_cast<float>(steps);
              EventDispatcher::shared().queueTouch(TouchPhase::Moved, 0, from + (to - from) * t);
              outcome = sim.runFrames(1);
          }
          if (outcome != Outcome::Continue)
              return outcome;
          EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, to);
          return sim.runFrames(1);
      } },
    { { "back", Arguments::None }, [](Simulator& sim, const FlowCommand&, std::string&) { return pressKey(sim, KeyCode::Back); } },
    { { "key", Arguments::WholeNumber },
      [](Simulator& sim, const FlowCommand& c, std::string&) { return pressKey(sim, static_cast<KeyCode>(static_cast<int>(c.numbers[0]))); } },
    { { "background", Arguments::None },
      [](Simulator& sim, const FlowCommand&, std::string&) {
          sim.lifecycle(true);
          return Outcome::Continue;
      } },
    { { "foreground", Arguments::None },
      [](Simulator& sim, const FlowCommand&, std::string&) {
          sim.lifecycle(false);
          return Outcome::Continue;
      } },
    { { "relaunch", Arguments::None },
      [](Simulator& sim, const FlowCommand&, std::string& failure) {
          return sim.relaunch(failure) ? Outcome::Continue : Outcome::Failed;
      } },
    { { "server_fault", Arguments::ServerFault },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          return sim.setServerFault(c.text, c.json, failure) ? Outcome::Continue : Outcome::Failed;
      } },
    { { "assert_healthy", Arguments::None },
      [](Simulator& sim, const FlowCommand&, std::string& failure) {
          std::string health = sim.healthFailure();
          return health.empty() ? Outcome::Continue : failWith(failure, health);
      } },
    { { "bridge", Arguments::Bridge },
      [](Simulator& sim, const FlowCommand& c, std::string&) {
          sim.javaSide().sendToApp(c.text, c.json);
          return sim.runFrames(1);
      } },
    { { "show", Arguments::ScreenClass },
      [](Simulator& sim, const FlowCommand& c, std::string&) {
          SceneRunner::shared().replaceScene(app::createScreenNamed(c.text));
          return sim.runFrames(1);
      } },
    { { "popup", Arguments::Popup },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          Node* parent = app::ViewManager::getPopupLayer();
          if (!parent)
              parent = runningScene();
          if (!parent || !app::PopupFactory::createByName(c.text, parent, c.json))
              return failWith(failure, "the popup " + c.text + " could not be opened (its layout is missing or incomplete; see the log)");
          return sim.runFrames(1);
      } },
    { { "dump", Arguments::Text },
      [](Simulator&, const FlowCommand& c, std::string& failure) {
          std::ofstream out(c.text, std::ios::binary);
          out << toJsonText(dumpNode(runningScene())) << "\n";
          out.close();
          return out ? Outcome::Continue : failWith(failure, "cannot write the dump " + c.text);
      } },
    { { "assert_screen", Arguments::Text },
      [](Simulator&, const FlowCommand& c, std::string& failure) {
          if (runningScreen() == c.text)
              return Outcome::Continue;
          return failWith(failure, "the running screen is " + (runningScene() ? runningScreen() : std::string("none")) + ", not " + c.text);
      } },
    { { "assert_visible", Arguments::Text },
      [](Simulator&, const FlowCommand& c, std::string& failure) {
          return shownNamed(c.text) ? Outcome::Continue : failWith(failure, "no visible node named '" + c.text + "'");
      } },
    { { "assert_text", Arguments::Text },
      [](Simulator&, const FlowCommand& c, std::string& failure) {
          Node* shown = frontMostShown(runningScene(), [&](const Node& node) {
              const std::string* text = node.displayedText();
              return text && *text == c.text;
          });
          return shown ? Outcome::Continue : failWith(failure, "no visible text '" + c.text + "'");
      } },
    { { "download", Arguments::UrlThenFile },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) { return sim.download(c.text, c.file, failure); } },
    { { "screenshot", Arguments::Text },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          return sim.capture(c.text, "command") ? Outcome::Continue : failWith(failure, "cannot write the screenshot " + c.text);
      } },
};

}

const std::vector<VerbSyntax>& flowSyntax()
{
    static const std::vector<VerbSyntax> syntax = [] {
        std::vector<VerbSyntax> out;
        for (const auto& verb : kVerbs)
            out.push_back(verb.syntax);
        return out;
    }();
    return syntax;
}

FlowParseResult parseFlowScript(const std::string& script)
{
    return parseFlow(script, flowSyntax());
}

Outcome runCommand(Simulator& simulator, const FlowCommand& command, std::string& failure)
{
    for (const auto& verb : kVerbs) {
        if (command.verb == verb.syntax.name)
            return verb.run(simulator, command, failure);
    }
    return failWith(failure, "unknown command '" + command.verb + "'");
}

}
