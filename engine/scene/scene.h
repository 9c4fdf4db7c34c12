// The root of what is on the stage. A scene covers the visible area; the scene runner holds the
// running one. Screens are usually a layer inside a plain scene.
#pragma once

#include "engine/scene/node.h"

namespace raro {

class Scene : public Node {
public:
    static RefPtr<Scene> create();
    bool init() override;
    const char* typeName() const override { return "Scene"; }
};

// The name traces and dumps give a scene: its own class when the app subclasses Scene, otherwise
// the class of its first child that is an app layer (a Layer subclass); "Scene" when neither.
std::string screenNameOf(const Node* scene);

}
