// What the three onboarding questions share: the editor layout with its background, answer
// buttons bound to one handler, the back-key listener, the "OnLevels" placement on entering and
// the removal of all children on leaving. Each question says what an answer stores and where the
// answer and the back key lead.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "src/core/scene_factory.h"
#include "engine/ui/widget.h"

#include <string>
#include <utility>
#include <vector>

namespace raro::app {

class OnboardingScreen : public Layer {
public:
    struct ButtonSpec {
        const char* name;
        int tag; // kLayoutTag keeps the layout's own tag
    };
    static constexpr int kLayoutTag = -2;
    // A screen's layout file, the background node that sets the container's scale (empty: none)
    // and its buttons, all below the layout's "container_Node".
    struct ScreenLayout {
        const char* file;
        const char* background;
        std::vector<ButtonSpec> buttons;
    };
    // What an answer button stores.
    struct Answer {
        int tag;
        const char* value;
    };
    // The value stored for a tag; null when the tag has none.
    static const char* answerFor(const std::vector<Answer>& answers, int tag);

    // A new scene holding a new screen of type T; the scene without it when initialisation fails.
protected:
    enum class BackKey { Listen, Ignore };
    // An empty background name leaves the container's scale to the screen.
    bool initWithLayout(const ScreenLayout& layout, BackKey backKey);
    // A touch-ended on one of the buttons; returns true when it started a scene change, after
    // which further taps are ignored.
    virtual bool onAnswer(int tag) = 0;
    Node* getContainer() const { return m_container; }
    void onEnter() override;
    void onExit() override;

private:
    void onTouch(Node* sender, TouchEventType type);

    bool m_isNavigating { false };
    Node* m_container { nullptr }; // owned by the layout below this layer
};

}
