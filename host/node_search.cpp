/*
 * Finds nodes in a scene by name, tag or displayed text, and words the hint for a search that
 * failed. The finders consider shown nodes and take the front-most match; tapTarget() combines two
 * of them.
 */
#include "host/node_search.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "host/scene_dump.h"
#include "tools/cli/suggest.h"

#include <algorithm>

namespace raro::sim {

namespace {

constexpr std::size_t kNamesInMessage = 8;

}

Node* shownNamed(Node* root, const std::string& name)
{
    return frontMostShown(root, [&](const Node& node) { return node.getName() == name; });
}

Node* shownTagged(Node* root, int tag)
{
    return frontMostShown(root, [&](const Node& node) { return node.getTag() == tag; });
}

Node* shownReading(Node* root, const std::string& text)
{
    Node* label = frontMostShown(root, [&](const Node& node) {
        const std::string* shown = node.displayedText();
        return shown && *shown == text;
    });
    // Climbs from the label towards the root, so a label inside a button yields the button. The
    // root itself is not considered. Without a button the label is returned, or null when no text
    // matched.
    for (Node* holder = label; holder && holder != root; holder = holder->getParent()) {
        if (dynamic_cast<Button*>(holder))
            return holder;
    }
    return label;
}

TapTarget tapTarget(Node* root, const std::string& selector)
{
    // A name first, as ever; then the text a person sees.
    if (Node* named = shownNamed(root, selector))
        return { named, "name" };
    if (Node* reading = shownReading(root, selector))
        return { reading, "text" };
    return {};
}

std::vector<std::string> shownNames(Node* root)
{
    std::vector<std::string> names;
    for (Node* node : nodesInDrawingOrder(root)) {
        const std::string& name = node->getName();
        // Hidden and unnamed nodes are left out, and a repeated name is listed once, at its first
        // place in drawing order.
        if (node->isShown() && !name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

std::string nearestShownNames(Node* root, const std::string& wanted)
{
    std::vector<std::string> names = shownNames(root);
    if (names.empty())
        return "; the running screen shows no named node";
    std::string hint = cli::didYouMean(wanted, names);
    std::vector<std::string> nearest = cli::nearestFirst(wanted, names);
    std::string list;
    // Ten names give the nearest eight followed by ", ...".
    for (std::size_t i = 0; i < nearest.size() && i < kNamesInMessage; ++i)
        list += (i ? ", " : "") + nearest[i];
    if (nearest.size() > kNamesInMessage)
        list += ", ...";
    return (hint.empty() ? "" : " (" + hint + ")") + "; shown names, nearest first: " + list;
}

}
