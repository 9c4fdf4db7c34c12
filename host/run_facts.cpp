/*
 * Gathers likely causes of a failing flow step from the trace events and words them for its
 * message. observe keeps the latest failure, which a later success does not clear, and notes
 * whether an onboarding screen has come; causes joins these into parts that each begin with "; ",
 * and context puts the running screen before them.
 */
#include "host/run_facts.h"

#include <algorithm>

namespace raro::sim {

bool RunFacts::isOnboardingScreen(const std::string& screen)
{
    static const char* const kOnboarding[] = { "GetstartedScence", "Gnder", "Yage", "Type" };
    return std::any_of(std::begin(kOnboarding), std::end(kOnboarding), [&](const char* name) { return screen == name; });
}

void RunFacts::observe(const std::string& event, const VariantMap& fields)
{
    auto text = [&](const char* field) {
        auto found = fields.find(field);
        return found == fields.end() ? std::string() : found->second.asString();
    };
    if (event == "screen" && isOnboardingScreen(text("name"))) {
        m_onboardingShown = true;
    } else if (event == "http_done") {
        auto status = fields.find("status");
        // A missing status counts as a failure with code 0. The event's error text is preferred;
        // without one, a 404 reads "answered 404".
        int code = status == fields.end() ? 0 : status->second.asInt();
        if (code != 200) {
            std::string error = text("error");
            m_lastFailure = "the last failed request: " + text("url") + ": "
                            + (error.empty() ? "answered " + std::to_string(code) : error);
        }
    } else if (event == "download_done") {
        auto ok = fields.find("ok");
        // Without an ok field the download is not taken as failed.
        if (ok != fields.end() && !ok->second.asBool())
            m_lastFailure = "the last failed download: " + text("url") + ": " + text("error");
    }
}

std::string RunFacts::context(const std::string& runningScreen) const
{
    return "; the running screen is " + (runningScreen.empty() ? std::string("none") : runningScreen) + causes();
}

std::string RunFacts::causes() const
{
    std::string out;
    if (!m_lastFailure.empty())
        out += "; " + m_lastFailure;
    // Once an onboarding screen was shown, stored answers did not keep it away, so the hint is
    // left out.
    if (!m_storedOnboardingIn.empty() && !m_onboardingShown)
        out += "; onboarding answers are already stored in " + m_storedOnboardingIn + ": use a new --writable folder for a first launch";
    return out;
}

}
