/*
 * Carries out flow commands on the simulator. One table pairs each verb's argument shape with the
 * function that runs it, so parsing and execution work from the same rows: the shapes are copied
 * out for the parser, and a parsed command later finds its row again by name. Handlers queue input
 * or call the simulator, and many then run a frame so that the app can react. A handler that fails
 * leaves its reason in the caller's string. The running scene is looked up afresh for each check,
 * because a frame may have replaced it.
 */
#include "host/flow_verbs.h"

#include "engine/base/monitor.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"
#include "host/node_search.h"
#include "host/scene_dump.h"
#include "src/app/screen_catalog.h"
#include "src/core/view_manager.h"
#include "src/popups/popup_factory.h"
#include "tools/cli/command_line.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace raro::sim {

namespace {

// Moves between press and release when a drag gives no count of its own. With one frame for the
// press and one for the release, such a drag takes 12 frames.
constexpr int kDragDefaultFrames = 10;
constexpr double kDefaultWaitSeconds = 30;

using Handler = Outcome (*)(Simulator&, const FlowCommand&, std::string& failure);

// run is a plain function pointer, so the lambdas in the table cannot capture; whatever a handler
// needs has to come through its parameters.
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

// Tests for a scene first, so a message can say "none" when nothing is running.
std::string runningScreenOrNone()
{
    return runningScene() ? runningScreen() : "none";
}

// The seconds are optional in a flow line; an empty list means the default of 30.
double waitSeconds(const FlowCommand& command)
{
    return command.numbers.empty() ? kDefaultWaitSeconds : command.numbers[0];
}

// Both events are queued before the frame is run, press first, so a touch costs one frame.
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

// Stores the reason and returns Failed, so a handler can fail in a single return statement.
Outcome failWith(std::string& failure, std::string reason)
{
    failure = std::move(reason);
    return Outcome::Failed;
}

// A step that looked for something and did not find it: the message says what else the run knows
// (the running screen too, unless the reason names it).
Outcome failLooking(Simulator& sim, std::string& failure, const std::string& reason, bool namesScreen = false)
{
    return failWith(failure, reason + (namesScreen ? sim.facts().causes() : sim.facts().context(runningScene() ? runningScreen() : "")));
}

// Holds now, or, with seconds given, within them, checked after each frame as wait_screen does;
// else fails with why() (and the seconds it waited).
Outcome holdsWithin(Simulator& sim, const FlowCommand& c, const std::function<bool()>& holds, const std::function<std::string()>& why,
                    std::string& failure, bool namesScreen = false)
{
    // Tested before any frame runs: a condition that already holds costs no simulated time.
    if (holds())
        return Outcome::Continue;
    if (c.numbers.empty())
        return failLooking(sim, failure, why(), namesScreen);
    // The wait writes its message to a local string because the final wording is made here.
    // Success, other outcomes and a failure without a message are passed on unchanged; only a
    // Failed that came with text is reworded below.
    std::string timedOut;
    Outcome outcome = sim.runUntil(holds, c.numbers[0], "", timedOut);
    if (outcome != Outcome::Failed || timedOut.empty())
        return outcome;
    // why() is called after the wait, so it describes the scene at the end of it, not when the
    // command began.
    return failLooking(sim, failure, why() + " after " + cli::numberText(c.numbers[0]) + " simulated seconds", namesScreen);
}

// The rest of the line as written: a text that ends in a number is first taken whole, as before
// seconds could follow it.
std::string wholeText(const FlowCommand& c)
{
    // Needs a source that begins with the verb. For "assert_text Level 3" the cut leaves " Level
    // 3", and skipping the blanks gives "Level 3". If only blanks remain, the search returns npos
    // and min() lowers it to the size, which gives an empty string where substr would otherwise
    // throw.
    std::string rest = c.source.substr(c.verb.size());
    return rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
}

Node* shownText(const std::string& text)
{
    // displayedText() can be null, so the pointer is tested before the texts are compared; the
    // match must be exact.
    return frontMostShown(runningScene(), [&](const Node& node) {
        const std::string* shown = node.displayedText();
        return shown && *shown == text;
    });
}

// Taps the node a selector chose (by "name", "text" or "tag"); the trace says which one it was.
Outcome tapNode(Simulator& sim, Node* node, const char* by, const std::string& selector, std::string& failure)
{
    // Measured and reported before the tap, so the trace holds the node's place before the tap has
    // any effect.
    Vec2 centre = node->getWorldBoundingBox().center();
    Monitor::report("tap_target", { { "by", by }, { "selector", selector }, { "class", node->typeName() }, { "name", node->getName() },
                                    { "x", centre.x }, { "y", centre.y } });
    return sim.tapAt(node, "", failure);
}

// Handlers index c.numbers without checking its size, so a row's argument shape must guarantee the
// numbers its handler reads: one for frames, two for touch, four for drag. Change the shape and
// the handler together.
const FlowVerb kVerbs[] = {
    { { "frames", Arguments::Count },
      [](Simulator& sim, const FlowCommand& c, std::string&) { return sim.runFrames(static_cast<long>(c.numbers[0])); } },
    { { "wait_screen", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          Outcome outcome = sim.runUntil([&] { return runningScreen() == c.text; }, waitSeconds(c), "screen " + c.text, failure);
          // The reason passed here is failure itself. That works because failLooking builds a new
          // string from it before failure is overwritten.
          return outcome == Outcome::Failed && !failure.empty() ? failLooking(sim, failure, failure) : outcome;
      } },
    { { "wait_idle", Arguments::Seconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          Outcome outcome = sim.runUntil([] { return !SceneRunner::shared().hasWorkInFlight(); }, waitSeconds(c), "idle network", failure);
          return outcome == Outcome::Failed && !failure.empty() ? failLooking(sim, failure, failure) : outcome;
      } },
    { { "tap", Arguments::Text },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          // target.by tells whether the name or the displayed text matched, and goes into the
          // trace with the selector.
          if (TapTarget target = tapTarget(runningScene(), c.text); target.node)
              return tapNode(sim, target.node, target.by, c.text, failure);
          return failLooking(sim, failure, "no visible node named '" + c.text + "' and none reading it" + nearestShownNames(runningScene(), c.text));
      } },
    { { "tap_tag", Arguments::WholeNumber },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          int tag = static_cast<int>(c.numbers[0]);
          if (Node* tagged = shownTagged(runningScene(), tag))
              return tapNode(sim, tagged, "tag", std::to_string(tag), failure);
          return failLooking(sim, failure, "no visible node with tag " + std::to_string(tag));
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
          // A fifth number, when given, replaces the default count of moves.
          int steps = n.size() > 4 ? static_cast<int>(n[4]) : kDragDefaultFrames;
          EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, from);
          Outcome outcome = sim.runFrames(1);
          for (int i = 1; i <= steps && outcome == Outcome::Continue; ++i) {
              // i starts at 1 and ends at steps, so the last move lands on the end point. From x 0
              // to x 100 in 10 steps, the moves go to 10, 20 and so on up to 100, one a frame.
              float t = static_cast<float>(i) / static_cast<float>(steps);
              EventDispatcher::shared().queueTouch(TouchPhase::Moved, 0, from + (to - from) * t);
              outcome = sim.runFrames(1);
          }
          // Anything but Continue, from the press or from a move, ends the command with that
          // outcome.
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
          // Only the lifecycle change is made; no frame is run here, so a flow that wants time in
          // the background adds a frames command before foreground.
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
          const Result<void> relaunched = sim.relaunch();
          return relaunched ? Outcome::Continue : failWith(failure, relaunched.error());
      } },
    { { "server_fault", Arguments::ServerFault },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          const Result<void> set = sim.setServerFault(c.text, c.json);
          return set ? Outcome::Continue : failWith(failure, set.error());
      } },
    { { "assert_healthy", Arguments::None },
      [](Simulator& sim, const FlowCommand&, std::string& failure) {
          std::string health = sim.healthFailure();
          return health.empty() ? Outcome::Continue : failWith(failure, health);
      } },
    { { "bridge", Arguments::Bridge },
      [](Simulator& sim, const FlowCommand& c, std::string&) {
          // The message is handed over first, then a frame is run, because the bridge delivers
          // incoming messages during a frame.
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
          // Without a popup layer the running scene itself becomes the parent; with neither, the
          // command fails before the factory is called.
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
          // Closed before the stream is tested: buffered text may reach the disk only now, so a
          // late write error still fails the command.
          out.close();
          return out ? Outcome::Continue : failWith(failure, "cannot write the dump " + c.text);
      } },
    { { "assert_screen", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          // The reason already names the running screen, so the last argument keeps failLooking
          // from adding it again.
          return holdsWithin(
              sim, c, [&] { return runningScreen() == c.text; }, [&] { return "the running screen is " + runningScreenOrNone() + ", not " + c.text; },
              failure, true);
      } },
    { { "assert_visible", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          // A name may itself end in a number. "assert_visible slot 3" can mean the node "slot 3"
          // or the node "slot" within 3 seconds; the whole text is tried first, once, and only
          // then the name with its wait.
          if (shownNamed(runningScene(), wholeText(c)))
              return Outcome::Continue;
          return holdsWithin(
              sim, c, [&] { return shownNamed(runningScene(), c.text) != nullptr; },
              [&] { return "no visible node named '" + c.text + "'" + nearestShownNames(runningScene(), c.text); }, failure);
      } },
    { { "assert_not_visible", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          return holdsWithin(
              sim, c, [&] { return shownNamed(runningScene(), c.text) == nullptr; }, [&] { return "a node named '" + c.text + "' is visible"; },
              failure);
      } },
    { { "assert_text", Arguments::TextThenSeconds },
      [](Simulator& sim, const FlowCommand& c, std::string& failure) {
          // As in assert_visible, the whole line is compared once before a trailing number is
          // taken as seconds.
          if (shownText(wholeText(c)))
              return Outcome::Continue;
          return holdsWithin(sim, c, [&] { return shownText(c.text) != nullptr; }, [&] { return "no visible text '" + c.text + "'"; }, failure);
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
    // Built from the table on the first call and kept for the life of the process, so the returned
    // reference stays valid.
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
    // Rows are searched in table order and the first match runs, so a second row with the same
    // name would never be reached.
    for (const auto& verb : kVerbs) {
        if (command.verb == verb.syntax.name)
            return verb.run(simulator, command, failure);
    }
    // Reached when a command's verb is in no row, for instance one that was not parsed against
    // this table.
    return failWith(failure, "unknown command '" + command.verb + "'");
}

}
