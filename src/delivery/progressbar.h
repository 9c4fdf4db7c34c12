// Progressbar: the loading screen, the first scene of every launch. It decides whether the content
// pack must be downloaded (a stored pack generation below the one the app needs clears
// "isDownloadsuccess") and quits the app on the second back press.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/scene.h"

namespace raro::app {

class Progressbar : public Layer {
public:
    static constexpr const char* kPackGeneration = "3"; // the content-pack generation this app needs

    static RefPtr<Scene> createScene(); // a new scene holding one Progressbar layer
    bool init() override;
    const char* typeName() const override { return "Progressbar"; }
    void onKeyReleased(KeyCode code, Event& event) override;

    int getKeyReleaseCount() const { return keyReleaseCount; }
    float getShownPercent() const { return shownPercent; }

private:
    int keyReleaseCount { 0 };
    float shownPercent { 0 };
};

}
