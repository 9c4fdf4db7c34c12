// What a failing flow step's message adds so that it names the likely cause: the screen that is
// running, the last request or download that failed and why, and, for a flow written for a first
// launch that runs on a folder where onboarding is done, that this is so.
#pragma once

#include "engine/base/variant.h"

#include <string>

namespace raro::sim {

class RunFacts {
public:
    // The app's onboarding screens, which a first launch shows and a relaunch skips.
    static bool isOnboardingScreen(const std::string& screen);

    // Every trace event, as it is reported.
    void observe(const std::string& event, const VariantMap& fields);
    // The writable folder held onboarding answers at launch, and the flow waits for onboarding.
    void onboardingAlreadyStored(const std::string& folder) { m_storedOnboardingIn = folder; }
    // "; the running screen is S; the last failed request: URL: ERROR; ..." for a failure message.
    std::string context(const std::string& runningScreen) const;
    // The same without the running screen, for a message that names it already.
    std::string causes() const;

private:
    std::string m_lastFailure;
    std::string m_storedOnboardingIn;
    bool m_onboardingShown { false };
};

}
