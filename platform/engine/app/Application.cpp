// The application base class: the one instance the engine drives through the app's lifecycle.
#include "engine/app/Application.h"

#include <atomic>

#include "engine/core/MainLoop.h"

namespace engine {

namespace {
std::atomic<Application*> gInstance{nullptr};
}  // namespace

Application* Application::getInstance() {
    return gInstance.load();
}

Application::Application() {
    gInstance.store(this);
}

Application::~Application() {
    Application* self = this;
    // Clears the pointer only if it still names this object, so destroying an older application
    // leaves a newer one registered.
    gInstance.compare_exchange_strong(self, nullptr);
}

void Application::setAnimationInterval(double seconds) {
    MainLoop::getInstance().setAnimationInterval(seconds);
}

bool Application::openURL(const std::string& url) {
    (void)url;
    return false;
}

void Application::applicationScreenSizeChanged(int width, int height) {
    (void)width;
    (void)height;
}

}  // namespace engine
