// UIChildCaster: finds a node by name anywhere below a root.
#pragma once

#include "engine/scene/node.h"

#include <string>

namespace raro::app {

class UIChildCaster {
public:
    // A direct child first; otherwise each child's subtree in child order, depth first; null when none.
    static Node* _findChildByNameRecursively(Node* root, const std::string& name);

    // The same, as the widget type the caller expects; null when absent or of another type.
    template<typename T>
    static T* find(Node* root, const std::string& name)
    {
        return dynamic_cast<T*>(_findChildByNameRecursively(root, name));
    }
};

}
