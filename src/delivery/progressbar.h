// Progressbar: the loading screen, the first scene of every launch. A stored pack generation below
// the one the app needs clears "isDownloadsuccess". With a pack present the bar animates, the
// sprite sheets load and the main menu follows (the get-started pages while no experience level is
// stored). The second back press quits the app.
#pragma once

#include "engine/scene/label.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/ui/loading_bar.h"

namespace raro::app {

class Progressbar : public Layer {
public:
    static constexpr const char* kPackGeneration = "3"; // the content-pack generation this app needs
    static constexpr int kStatusTag = 12;
    static constexpr int kNoConnectionTag = 11;
    static constexpr int kPercentTag = 15;

    static RefPtr<Scene> createScene(); // a new scene holding one Progressbar layer
    bool init() override;
    const char* typeName() const override { return "Progressbar"; }
    void onKeyReleased(KeyCode code, Event& event) override;

    int getKeyReleaseCount() const { return keyReleaseCount; }
    float getShownPercent() const { return shownPercent; }
    LoadingBar* getLoadingBar() const { return loadingBar; }
    // Percent per second the bar advances at, from the percentage shown before the step.
    static float animationRate(float shownPercent);
    // One frame of the progress animator (pack present), with the frame's time in seconds.
    void animateProgress(float seconds);
    // One frame of the download watcher (first download).
    void watchDownload();
    static constexpr const char* kFailureText = "Problem in Downloading restart or reinstall again";

protected:
    void onExit() override;

private:
    int keyReleaseCount { 0 };
    float shownPercent { 0 };
    LoadingBar* loadingBar { nullptr };  // owned by the scene graph
    Label* percentLabel { nullptr };
    Label* statusLabel { nullptr };
};

}
