/*
 * Plays clips by moving an integer playhead one frame at a time. The play calls set the frame
 * range and enter its first frame; step then turns elapsed seconds into whole frames and keeps the
 * remainder in m_pending. Each frame goes through enterFrame, which poses the nodes through
 * applyFrame before it reports that frame's events. Callbacks may pause or restart the timeline
 * while it steps, so the loop tests the shared playing state before every frame.
 */
#include "engine/ui/action_timeline.h"

#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>

namespace raro {

namespace {
// Depth first, the root itself included: of several nodes with one name, the first in child order
// wins.
Node* findByName(Node* root, const std::string& name)
{
    if (!root)
        return nullptr;
    if (root->getName() == name)
        return root;
    for (const auto& child : root->getChildren()) {
        if (Node* found = findByName(child.get(), name))
            return found;
    }
    return nullptr;
}

constexpr float kFrameSeconds = 1.0f / ActionTimeline::kFramesPerSecond;
}

RefPtr<ActionTimeline> ActionTimeline::create(int duration, std::map<std::string, Clip> clips, std::vector<Track> tracks,
                                              std::multimap<int, std::string> events)
{
    RefPtr<ActionTimeline> timeline(new ActionTimeline());
    timeline->m_duration = std::max(0, duration);
    timeline->m_clips = std::move(clips);
    timeline->m_tracks = std::move(tracks);
    // applyFrame stops at the first later key, so it needs frame order. The sort is stable: of two
    // keys on one frame, the one given last takes effect.
    for (auto& track : timeline->m_tracks)
        std::stable_sort(track.keys.begin(), track.keys.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; });
    timeline->m_events = std::move(events);
    timeline->m_end = timeline->m_duration;
    return timeline;
}

void ActionTimeline::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
}

bool ActionTimeline::play(const std::string& clip, bool loop)
{
    auto found = m_clips.find(clip);
    if (found == m_clips.end())
        return false;
    gotoFrameAndPlay(found->second.start, found->second.end, loop);
    return true;
}

void ActionTimeline::gotoFrameAndPlay(int start, int end, bool loop)
{
    // A negative start becomes 0, and an end before the start shrinks the range to the start frame
    // alone.
    m_start = std::max(0, start);
    m_end = std::max(m_start, end);
    m_loop = loop;
    m_playing = true;
    m_pending = 0;
    enterFrame(m_start);
    // A one-frame clip is already at its end, and step will not advance it, so its end is reported
    // here.
    if (m_start == m_end && !m_loop) {
        m_playing = false;
        if (m_lastFrameCallback)
            m_lastFrameCallback();
    }
}

void ActionTimeline::gotoFrameAndPause(int frame)
{
    m_playing = false;
    enterFrame(std::max(0, frame));
}

void ActionTimeline::enterFrame(int frame)
{
    // Set before the callbacks run, so they read the new frame from getCurrentFrame.
    m_frame = frame;
    applyFrame(frame);
    auto range = m_events.equal_range(frame);
    for (auto it = range.first; it != range.second; ++it) {
        if (m_eventCallback)
            m_eventCallback(it->second);
    }
}

void ActionTimeline::step(float seconds)
{
    if (!m_playing)
        return;
    // Keep the timeline alive: a callback may stop it, or remove its node.
    RefPtr<ActionTimeline> keepAlive(this);
    m_pending += seconds;
    // At 60 frames a second a step of 0.05 s is three frames; the small tolerance keeps float
    // rounding from delaying the third.
    while (m_playing && m_pending + 1e-5f >= kFrameSeconds) {
        m_pending -= kFrameSeconds;
        // The wrap takes a frame of its own: looping over 0 to 3 shows 0, 1, 2, 3, 0, a period of
        // four frames.
        if (m_frame >= m_end) {
            if (!m_loop)
                break;
            enterFrame(m_start);
            continue;
        }
        enterFrame(m_frame + 1);
        if (m_frame >= m_end) {
            if (m_lastFrameCallback)
                m_lastFrameCallback();
            if (!m_loop)
                m_playing = false;
        }
    }
    // The tolerance can leave the remainder just below zero.
    if (m_pending < 0)
        m_pending = 0;
}

void ActionTimeline::applyFrame(int frame)
{
    if (!m_target)
        return;
    for (const auto& track : m_tracks) {
        if (track.keys.empty())
            continue;
        // Looked up anew for every frame, so no node pointer is kept; a track whose node is absent
        // is skipped.
        Node* node = findByName(m_target, track.nodeName);
        if (!node)
            continue;
        // The last key at or before the frame, and the next one.
        const KeyFrame* before = &track.keys.front();
        const KeyFrame* after = nullptr;
        for (const auto& key : track.keys) {
            if (key.frame <= frame)
                before = &key;
            else {
                after = &key;
                break;
            }
        }
        // With keys 0 at frame 10 and 100 at frame 20, frame 13 gives t = 0.3 and the value 30.
        // Before the first key t stays 0, and after the last key there is no next one, so the
        // nearest key's value holds.
        float t = 0;
        if (after && before->frame <= frame && after->frame > before->frame)
            // In double: two key frames can lie further apart than an int holds.
            t = static_cast<float>((static_cast<double>(frame) - before->frame) / (static_cast<double>(after->frame) - before->frame));
        if (frame < before->frame)
            t = 0;
        auto mix = [&](float from, float to) { return after ? from + (to - from) * t : from; };
        float a = mix(before->a, after ? after->a : 0);
        float b = mix(before->b, after ? after->b : 0);
        switch (track.property) {
        case Property::Position: node->setPosition(a, b); break;
        case Property::Scale:
            node->setScaleX(a);
            node->setScaleY(b);
            break;
        case Property::Rotation: node->setRotation(a); break;
        case Property::Opacity: node->setOpacity(static_cast<unsigned char>(std::clamp(std::lround(a), 0L, 255L))); break;
        case Property::Visible: node->setVisible(before->a != 0); break;
        }
    }
}

}
