// A real window for raro-sim (SDL2): shows each frame scaled down to fit the display, turns the
// mouse into a finger (its wheel into a short drag), Escape or Backspace into the back key and hiding the window (minimizing it,
// or unmapping it) into the app's trip to the background, and says when it was closed.
// Only what a frame changed is copied to the screen (all of it when the window was uncovered), so
// a still screen costs next to nothing and a scroll costs the rows it moved.
//
// The frame is drawn in memory, so it reaches the screen as the display's own framebuffer (on X11
// a shared-memory image: the changed rows are converted once and handed to the server), not
// through SDL's OpenGL path, which uploads the whole frame as a texture and draws it again each
// time; where OpenGL is itself software (a virtual display, Mesa's llvmpipe) that redraw costs
// more than drawing the frame. SDL_FRAMEBUFFER_ACCELERATION=1 in the environment chooses the
// OpenGL path all the same.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/result.h"
#include "engine/render/renderer.h"
#include "engine/scene/event_dispatcher.h"

#include <string>
#include <vector>

struct SDL_Window;

namespace raro::sim {

// What a person did in the window, as the app is to be told of it; points in design space. A
// scroll of the mouse wheel is a finger's short drag where the pointer is: it goes down at point,
// moves to to in frames steps, one a frame, and lifts there, as a flow's drag does.
struct WindowInput {
    enum class Kind { Touch, Back, Background, Foreground, Scroll };
    Kind kind { Kind::Touch };
    TouchPhase phase { TouchPhase::Began };
    Vec2 point;
    Vec2 to;
    int frames { 0 };
};

class Window {
public:
    ~Window();
    // A window for a frame of this many pixels; the reason when there is no display.
    Result<void> open(int frameWidth, int frameHeight);
    // Shows what changed of the frame, or all of it when the window needs its picture again.
    void present(const Renderer::FrameView& frame, const PixelRect& changed);
    // Adds what the person did since the last call to inputs, oldest first; false once the window
    // was closed.
    bool pumpEvents(std::vector<WindowInput>& inputs);

private:
    Vec2 toDesign(int x, int y) const;

    SDL_Window* m_window { nullptr };
    int m_frameWidth { 0 };
    int m_frameHeight { 0 };
    float m_scale { 1 };   // window pixels per frame pixel
    bool m_fingerDown { false };
    bool m_needsPicture { true }; // nothing shown yet, or the window was uncovered
    bool m_hidden { false };      // minimized or unmapped: the app is in the background
};

}
