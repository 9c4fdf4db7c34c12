// The application base: the platform creates one application object and calls its hooks.
//   1. initContextAttributes()     before the drawing surface exists;
//   2. applicationDidFinishLaunching()   once it exists; returns true when the app started;
//   3. applicationDidEnterBackground() / applicationWillEnterForeground()   when the operating
//      system pauses and resumes the app.
// Creating a second application replaces the first as the current one.
#pragma once

#include <string>

namespace raro {

class Application {
public:
    Application();
    virtual ~Application();

    virtual void initContextAttributes() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    static Application* getInstance(); // the current application; null when none exists
    bool openURL(const std::string& url);
};

}
