#include "src/core/ui_child_caster.h"

#include <vector>

namespace raro::app {

Node* UIChildCaster::_findChildByNameRecursively(Node* root, const std::string& name)
{
    if (!root)
        return nullptr;
    if (Node* direct = root->getChildByName(name))
        return direct;
    // A snapshot holding each child, so the search is safe whatever the tree does meanwhile.
    std::vector<RefPtr<Node>> snapshot = root->getChildren();
    for (const auto& child : snapshot) {
        if (Node* found = _findChildByNameRecursively(child.get(), name))
            return found;
    }
    return nullptr;
}

}
