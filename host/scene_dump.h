// Looking at the running scene from outside: its node tree as JSON, and the nodes a flow names.
#pragma once

#include "engine/base/variant.h"

#include <functional>
#include <string>

namespace raro {
class Node;
}

namespace raro::sim {

// The tree as a map: class, name, tag, visible, shown, x, y, box [x, y, w, h] in world design
// points, scale_x, scale_y, text (nodes that show text only) and children.
Variant dumpNode(const Node* node);
// The front-most node of the tree (last in drawing order) that is shown and matches.
Node* frontMostShown(Node* root, const std::function<bool(const Node&)>& matches);

}
