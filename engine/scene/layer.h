// A full-screen node that screens derive from. Its key handlers are the hooks that the app's
// back-key helper routes key events to.
#pragma once

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"

namespace raro {

class Layer : public Node {
public:
    static RefPtr<Layer> create();
    bool init() override;
    const char* typeName() const override { return "Layer"; }

    // Input hooks; the default handlers do nothing.
    virtual void onKeyPressed(KeyCode code, Event& event);
    virtual void onKeyReleased(KeyCode code, Event& event);
};

}
