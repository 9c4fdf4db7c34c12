// The layout loader and its timeline: build the tree, play every clip a few frames.
#include "engine/scene/action_manager.h"
#include "engine/ui/layout_file.h"
#include "fuzz/fuzz_support.h"

using namespace raro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = raro::fuzz::writeInput(raro::fuzz::world() + "Raro/input.csb", data, size);
    RefPtr<Node> root = LayoutFile::createNode(path);
    RefPtr<ActionTimeline> timeline = LayoutFile::createTimeline(path);
    // Tree and timeline are read from the file separately and either can be null; nothing is
    // played unless both exist.
    if (root && timeline) {
        root->enterStage();
        root->runAction(timeline);
        for (const char* clip : { "Appear", "Idle", "Disappear" }) {
            timeline->play(clip, true);
            // Five steps of 1/60 second move a clip on by about 0.08 seconds before the next one
            // starts.
            for (int frame = 0; frame < 5; ++frame)
                ActionManager::shared().update(1.0f / 60);
        }
        timeline->gotoFrameAndPause(timeline->getDuration());
        // The action manager outlives this input, so the tree is taken down before its pointers
        // go.
        root->leaveStage();
        root->cleanup();
    }
    return 0;
}
