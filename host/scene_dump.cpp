/*
 * Reads the node tree without changing it: one function turns a tree into nested maps, the other
 * searches it in drawing order for a node to act on.
 */
#include "host/scene_dump.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"

namespace raro::sim {

Variant dumpNode(const Node* node)
{
    // A null root, as when no scene is running, gives an empty Variant instead of a map.
    if (!node)
        return {};
    Rect box = node->getWorldBoundingBox();
    VariantMap map {
        { "class", node->typeName() },
        { "name", node->getName() },
        { "tag", node->getTag() },
        { "visible", node->isVisible() },
        { "shown", node->isShown() },
        { "x", node->getPosition().x },
        { "y", node->getPosition().y },
        { "box", VariantVector { box.origin.x, box.origin.y, box.size.width, box.size.height } },
        { "scale_x", node->getScaleX() },
        { "scale_y", node->getScaleY() },
    };
    // The key is left out for nodes without text, so a reader can tell "no text" from an empty
    // one.
    if (const std::string* text = node->displayedText())
        map["text"] = *text;
    VariantVector children;
    for (const auto& child : node->getChildren())
        children.push_back(dumpNode(child.get()));
    map["children"] = std::move(children);
    return Variant(std::move(map));
}

Node* frontMostShown(Node* root, const std::function<bool(const Node&)>& matches)
{
    // Walking the drawing order backwards makes the first hit the one painted last, and the search
    // stops there. Hidden nodes are skipped before matches is asked.
    auto order = nodesInDrawingOrder(root);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if ((*it)->isShown() && matches(**it))
            return *it;
    }
    return nullptr;
}

}
