// A real window for raro-sim (SDL2): shows each frame scaled down to fit the display, turns the
// mouse into a finger and Escape or Backspace into the back key, and says when it was closed.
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
#include "engine/render/renderer.h"

#include <string>

struct SDL_Window;

namespace raro::sim {

class Window {
public:
    ~Window();
    // A window for a frame of this many pixels; false with a reason when there is no display.
    bool open(int frameWidth, int frameHeight, std::string& error);
    // Shows what changed of the frame, or all of it when the window needs its picture again.
    void present(const Renderer::FrameView& frame, const PixelRect& changed);
    // Hands the window's input to the app's queue; false once the window was closed.
    bool pumpEvents();

private:
    Vec2 toDesign(int x, int y) const;

    SDL_Window* m_window { nullptr };
    int m_frameWidth { 0 };
    int m_frameHeight { 0 };
    float m_scale { 1 };   // window pixels per frame pixel
    bool m_fingerDown { false };
    bool m_needsPicture { true }; // nothing shown yet, or the window was uncovered
};

}
