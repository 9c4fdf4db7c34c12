// BasicPopup: the base of every modal popup. Its content is a layout file and the file's timeline.
// It appears (optional show animation), idles (optional looping animation) and disappears
// (optional hide animation), then leaves its parent. While it is on screen no touch reaches what
// lies behind it; during its show and hide animations touches do not reach its own controls either.
// The back key closes it once it has finished appearing.
//
// A layout that is missing, or lacks a node or clip the popup needs, makes init fail with one log
// line naming the file and the missing piece.
#pragma once

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/layer.h"
#include "engine/ui/action_timeline.h"
#include "engine/ui/button.h"

#include <functional>
#include <string>

namespace raro::app {

class BasicPopup : public Layer {
public:
    using Callback = std::function<void()>;

    const char* typeName() const override { return "BasicPopup"; }
    ~BasicPopup() override;

    using Layer::init;
    // Builds the popup from its layout file; false (logged) when the file or a piece is missing.
    virtual bool init(const std::string& layoutPath);
    void initDefaultAnimations(const std::string& showName, const std::string& idleName, const std::string& hideName);
    void show();                        // the show animation; touches reach it once it has ended
    void showPopup(Node* parent);       // adds the popup to parent and shows it
    void hide(const Callback& callback); // the hide animation; the callback runs, then the popup leaves
    // Scales "centerContainer" to min(W / w, H / h, 1) of the visible size W x H; false when absent.
    bool adjustPopupScale();
    void onKeyReleased(KeyCode code, Event& event) override;

    bool getIsInteractive() const { return isInteractive; }
    Node* getRootNode() const { return rootNode; }
    ActionTimeline* getAnimationTimeline() const { return animationTimeline.get(); }
    bool hasKeyboardListener() const { return static_cast<bool>(keyboardListener); }

protected:
    // Hooks: sounds, the animations' steps, the timeline's frame events and the back key.
    virtual void onFrameEvent(const std::string& frame);
    virtual void playButtonClickSFX();
    virtual void playPopupAppearSFX();
    virtual void playPopupDisappearSFX();
    virtual void playShowAnimation(const Callback& callback);
    virtual void onShowStarted();
    virtual void onShowFinished();
    virtual void playHideAnimation(const Callback& finalStep);
    virtual void onHideStarted();
    virtual void onHideFinished();
    virtual void onBackButtonPressed();
    virtual void closePopupImpl();

    // Keeps parent's direct child of that name as the close button; false (logged) when absent.
    bool initCloseButton(Node* parent, const std::string& buttonName);
    void onBtnCloseClick(Node* sender, TouchEventType type);
    void playShowAnimationWithoutCallback();
    void disableAllTouches();
    void enableAllTouches();
    void addAllTouchesSwallowLayer();
    void addAllTouchesSwallowListener();
    void addBlockerTouchListener();
    void addKeyboardListener();
    RefPtr<TouchListener> createTouchSwallowListener();
    void removeKeyboardListener();
    void removeBlockerTouchListener();
    void removeAllTouchesSwallowListener();

    // The file the popup was built from, for log lines about it.
    const std::string& layoutPath() const { return m_layoutPath; }

    Node* rootNode { nullptr };                    // owned by this popup as its child
    RefPtr<ActionTimeline> animationTimeline;
    Layer* touchSwallowLayer { nullptr };          // owned by this popup as its child
    RefPtr<TouchListener> touchSwallowListener;
    RefPtr<TouchListener> blockerTouchListener;
    RefPtr<KeyboardListener> keyboardListener;
    Button* closeButton { nullptr };               // owned by the layout
    std::string showAnimationName;
    std::string idleAnimationName;
    std::string hideAnimationName;
    bool isInteractive { false };

private:
    std::string m_layoutPath;
};

}
