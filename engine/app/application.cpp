/*
 * Keeps one process-wide pointer to the current application, set by the constructor and cleared by
 * the destructor, and passes URLs to UrlOpener.
 */
#include "engine/app/application.h"

#include "engine/services/url_opener.h"

namespace raro {

namespace {
Application*& currentApplication()
{
    static Application* application = nullptr;
    return application;
}
}

Application::Application()
{
    currentApplication() = this;
}

Application::~Application()
{
    // Destroying an application that was already replaced leaves its successor current.
    if (currentApplication() == this)
        currentApplication() = nullptr;
}

Application* Application::getInstance()
{
    return currentApplication();
}

bool Application::openURL(const std::string& url)
{
    return UrlOpener::open(url);
}

}
