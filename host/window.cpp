/*
 * Opens an SDL window, copies the changed part of each frame into it and turns SDL's events into
 * inputs for the app. A successful open comes first: it sets the frame size and the scale, by
 * which present goes from frame pixels to window pixels and toDesign goes back. pumpEvents and
 * present share m_needsPicture: an event that uncovers the window sets it, and the next present
 * that gets through copies the whole frame and clears it.
 */
#include "host/window.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sdl_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace raro::sim {

namespace {

// How far, in design points, and over how many frames one notch of the mouse wheel drags.
constexpr float kWheelNotchPoints = 150;
// One notch is 150 points over 6 frames, on average 25 points a frame.
constexpr int kWheelFrames = 6;

// Standard error goes nowhere while it exists.
class QuietStandardError {
public:
    // Works on the descriptor, not on the stderr stream, so that libraries writing straight to
    // descriptor 2 are silenced too. Text still buffered is flushed first and reaches its real
    // destination. When /dev/null cannot be opened, output simply stays on.
    QuietStandardError()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDERR_FILENO);
            ::close(nowhere);
        }
    }
    ~QuietStandardError()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved { -1 };
};

}

Window::~Window()
{
    // m_window is set only by an open that succeeded; a failed one has already shut down the video
    // subsystem if it had started it.
    if (m_window) {
        sdl()->SDL_DestroyWindow(m_window);
        // All of SDL, so that the display connection's buffers go too.
        sdl()->SDL_Quit();
    }
}

Result<void> Window::open(int frameWidth, int frameHeight)
{
    // Everything below uses sdl() unchecked, so this test has to stay first.
    if (!sdl())
        return Error { "--window: no display (SDL2 cannot be loaded)" };
    // The framebuffer path, unless the environment asks otherwise (see window.h).
    sdl()->SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_NORMAL);
    int started = 0;
    {
        // The display libraries SDL tries print their own complaints ("XDG_RUNTIME_DIR is invalid
        // or not set"); the reason that matters comes from SDL below.
        QuietStandardError quiet;
        started = sdl()->SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0)
        return Error { std::string("--window: no display (") + sdl()->SDL_GetError() + ")" };
    // SDL falls back to drivers that draw into memory; a window nobody sees is no window.
    const char* driver = sdl()->SDL_GetCurrentVideoDriver();
    for (const char* invisible : { "offscreen", "dummy" }) {
        if (driver && std::strcmp(driver, invisible) == 0) {
            // The message is built before the subsystem quits, because driver points at a string
            // that belongs to SDL.
            Error invisibleOnly { std::string("--window: no display (SDL's only video driver here is \"") + driver + "\", which shows nothing)" };
            sdl()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return invisibleOnly;
        }
    }
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    SDL_DisplayMode display;
    if (sdl()->SDL_GetDesktopDisplayMode(0, &display) == 0 && display.w > 0 && display.h > 0) {
        // The tighter side decides, with a tenth of the display left free. A frame of 1080 x 1920
        // on a display of 1920 x 1080 compares 1.6 with about 0.51, takes 0.51 and gets a window
        // of about 546 x 972. The scale never exceeds 1, so a small frame is not enlarged; it
        // stays 1 when the display's size cannot be read.
        float fit = std::min(0.9f * static_cast<float>(display.w) / static_cast<float>(frameWidth),
                             0.9f * static_cast<float>(display.h) / static_cast<float>(frameHeight));
        m_scale = std::min(1.0f, fit);
    }
    int width = std::max(1, static_cast<int>(static_cast<float>(frameWidth) * m_scale));
    int height = std::max(1, static_cast<int>(static_cast<float>(frameHeight) * m_scale));
    m_window = sdl()->SDL_CreateWindow("Raro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (!m_window) {
        // SDL's error text is read before the quit, which could replace it.
        Error noWindow { std::string("--window: cannot open a window (") + sdl()->SDL_GetError() + ")" };
        sdl()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return noWindow;
    }
    return {};
}

void Window::present(const Renderer::FrameView& frame, const PixelRect& changed)
{
    if (changed.empty() && !m_needsPicture)
        return;
    // Returning here, or when no source surface can be made, leaves m_needsPicture as it was, so a
    // full picture still due is tried again at the next call.
    SDL_Surface* target = m_window ? sdl()->SDL_GetWindowSurface(m_window) : nullptr;
    if (!target || !frame.rgba)
        return;
    // The surface borrows the frame's pixels without copying them. It is only read from, which is
    // why casting const away is acceptable here, and freeing it leaves the pixels alone.
    SDL_Surface* source = sdl()->SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(frame.rgba), frame.width, frame.height, 32,
                                                                    frame.pitch, SDL_PIXELFORMAT_RGBA32);
    if (!source)
        return;
    PixelRect area = m_needsPicture ? PixelRect { 0, 0, frame.width, frame.height } : changed.intersection({ 0, 0, frame.width, frame.height });
    SDL_Rect from { area.left, area.top, area.right - area.left, area.bottom - area.top };
    SDL_Rect to = from;
    if (m_scale == 1.0f) {
        sdl()->SDL_UpperBlit(source, &from, target, &to);
    } else {
        // Both edges are scaled and then subtracted, so areas that touch in the frame also touch
        // in the window. At scale 0.5, rows 3 to 8 become 1 to 4, three rows. Rows 4 to 5 would
        // become 2 to 2, so at least one row is kept and a thin change still shows.
        auto scaled = [&](int value) { return static_cast<int>(std::floor(static_cast<float>(value) * m_scale)); };
        to = { scaled(area.left), scaled(area.top), std::max(1, scaled(area.right) - scaled(area.left)),
               std::max(1, scaled(area.bottom) - scaled(area.top)) };
        sdl()->SDL_UpperBlitScaled(source, &from, target, &to);
    }
    sdl()->SDL_FreeSurface(source);
    sdl()->SDL_UpdateWindowSurfaceRects(m_window, &to, 1);
    m_needsPicture = false;
}

Vec2 Window::toDesign(int x, int y) const
{
    // Undoes the window's scale, then turns frame pixels into points and flips y, which grows
    // downward in the window. With scale 0.5, a frame of 1000 x 2000 and a visible width of 500,
    // the mouse at (100, 200) is frame pixel (200, 400) and design point (100, 800). The ratio
    // taken from the width serves both axes.
    float frameX = static_cast<float>(x) / m_scale, frameY = static_cast<float>(y) / m_scale;
    float pointsPerPixel = SceneRunner::shared().getVisibleSize().width / static_cast<float>(m_frameWidth);
    return { frameX * pointsPerPixel, (static_cast<float>(m_frameHeight) - frameY) * pointsPerPixel };
}

// Needs an open that succeeded, since sdl() is used here without a check.
bool Window::pumpEvents(std::vector<WindowInput>& inputs)
{
    using Kind = WindowInput::Kind;
    auto touch = [&](TouchPhase phase, int x, int y) { inputs.push_back({ Kind::Touch, phase, toDesign(x, y), {}, 0 }); };
    SDL_Event event;
    while (sdl()->SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            // Inputs gathered before the close stay in the list; events queued behind it are left
            // unread.
            return false;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                m_fingerDown = true;
                touch(TouchPhase::Began, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            // A mouse moving with no button held is no finger, so it sends nothing.
            if (m_fingerDown)
                touch(TouchPhase::Moved, event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            // Only the release of a press seen here counts, so each Ended has its Began.
            if (event.button.button == SDL_BUTTON_LEFT && m_fingerDown) {
                m_fingerDown = false;
                touch(TouchPhase::Ended, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEWHEEL:
            // Away from the person shows what is above: the finger moves down (y grows upward).
            if (!m_fingerDown && event.wheel.y != 0) {
                // A flipped wheel reports the opposite sign, and this undoes it. One notch away
                // from the person at y 500 then drags from 500 to 350.
                const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                const Vec2 at = toDesign(event.wheel.mouseX, event.wheel.mouseY);
                inputs.push_back({ Kind::Scroll, TouchPhase::Began, at, at - Vec2(0, kWheelNotchPoints * static_cast<float>(notches)), kWheelFrames });
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
                || event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED)
                m_needsPicture = true;
            // A hidden window is the phone's app in the background; each change is told once,
            // however many of these events the display sends for it.
            if ((event.window.event == SDL_WINDOWEVENT_HIDDEN || event.window.event == SDL_WINDOWEVENT_MINIMIZED) && !m_hidden) {
                m_hidden = true;
                inputs.push_back({ Kind::Background, TouchPhase::Began, {}, {}, 0 });
            } else if ((event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED) && m_hidden) {
                m_hidden = false;
                inputs.push_back({ Kind::Foreground, TouchPhase::Began, {}, {}, 0 });
            }
            break;
        case SDL_KEYUP:
            // Taken on release, because a key held down repeats its press events and would send
            // many backs.
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE)
                inputs.push_back({ Kind::Back, TouchPhase::Began, {}, {}, 0 });
            break;
        default:
            break;
        }
    }
    return true;
}

}
