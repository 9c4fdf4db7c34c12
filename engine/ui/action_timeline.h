// The animation timeline of a layout file: named clips (frame ranges at 60 frames a second) over
// key frames of the layout's nodes (position, scale, rotation, opacity, visibility), with frame
// events. It runs as an action on the layout's root; nodes are found below the root by name.
//
//   auto timeline = LayoutFile::createTimeline(path);
//   root->runAction(timeline);
//   timeline->play("Appear", false);
//   timeline->setLastFrameCallFunc([] { ... });    // when a clip that does not loop reaches its end
//
// Between two key frames values move linearly; visibility takes the earlier key's value. When the
// playhead reaches the clip's end frame the last-frame callback runs, then a looping clip starts
// again at its start, and a clip that does not loop stops there.
#pragma once

#include "engine/base/variant.h"
#include "engine/scene/action.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace raro {

class ActionTimeline : public Action {
public:
    static constexpr float kFramesPerSecond = 60;

    enum class Property { Position, Scale, Rotation, Opacity, Visible };
    struct KeyFrame {
        int frame { 0 };
        float a { 0 };
        float b { 0 };
    };
    struct Track {
        std::string nodeName;
        Property property { Property::Position };
        std::vector<KeyFrame> keys; // in frame order
    };
    struct Clip {
        int start { 0 };
        int end { 0 };
    };

    static RefPtr<ActionTimeline> create(int duration, std::map<std::string, Clip> clips, std::vector<Track> tracks,
                                         std::multimap<int, std::string> events);

    bool hasClip(const std::string& name) const { return m_clips.count(name) > 0; }
    bool play(const std::string& clip, bool loop);   // false (nothing changes) for an unknown clip
    void gotoFrameAndPlay(int start, int end, bool loop);
    void gotoFrameAndPause(int frame);
    void pause() { m_playing = false; }
    bool isPlaying() const { return m_playing; }
    int getCurrentFrame() const { return m_frame; }
    int getDuration() const { return m_duration; }
    void setLastFrameCallFunc(std::function<void()> callback) { m_lastFrameCallback = std::move(callback); }
    void setFrameEventCallFunc(std::function<void(const std::string& event)> callback) { m_eventCallback = std::move(callback); }

    void startWithTarget(Node* target) override;
    void step(float seconds) override;
    bool isDone() const override { return false; }

private:
    ActionTimeline() = default;
    void applyFrame(int frame);
    void enterFrame(int frame);

    int m_duration { 0 };
    std::map<std::string, Clip> m_clips;
    std::vector<Track> m_tracks;
    std::multimap<int, std::string> m_events;
    int m_frame { 0 };
    int m_start { 0 };
    int m_end { 0 };
    bool m_loop { false };
    bool m_playing { false };
    float m_pending { 0 };
    std::function<void()> m_lastFrameCallback;
    std::function<void(const std::string&)> m_eventCallback;
};

}
