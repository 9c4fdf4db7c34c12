// A real window for raro-sim (SDL2): shows each frame scaled down to fit the display, turns the
// mouse into a finger and Escape or Backspace into the back key, and says when it was closed.
// A frame is copied to the screen only when it changed or the window was uncovered, so a still
// screen costs next to nothing.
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
    // Shows the frame when it changed, or when the window needs its picture again.
    void present(const Renderer::FrameView& frame, bool changed);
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
