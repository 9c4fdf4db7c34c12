// Layout files (the app names them ".csb"): our own JSON format, documented in docs/layout-format.md.
// A file holds a node tree ("root") and, optionally, its animation timeline ("timeline").
// A missing or malformed file gives one log line naming the file and the fault, and null.
#pragma once

#include "engine/scene/node.h"
#include "engine/ui/action_timeline.h"

#include <string>

namespace raro {

class LayoutFile {
public:
    static RefPtr<Node> createNode(const std::string& path);
    static RefPtr<ActionTimeline> createTimeline(const std::string& path);
    // The layout pass: gives every node below root that asks for it its percentage size and
    // position within its parent, parents before children.
    static void applyPercentLayout(Node* root);
};

}
