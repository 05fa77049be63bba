// The frame's drawing steps, run in global-Z order.
#include "engine/gl/Renderer.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

Renderer& Renderer::getInstance() {
    static Renderer instance;
    return instance;
}

void Renderer::addCommand(CustomCommand* command) {
    if (command != nullptr) {
        queue_.push_back(command);
    }
}

void Renderer::render() {
    if (rendering_) {
        log("Renderer: render() called from a draw command; ignored");
        return;
    }
    rendering_ = true;
    while (!queue_.empty()) {
        std::vector<CustomCommand*> pass;
        pass.swap(queue_);
        std::stable_sort(pass.begin(), pass.end(),
                         [](const CustomCommand* a, const CustomCommand* b) {
                             return a->getGlobalZ() < b->getGlobalZ();
                         });
        for (CustomCommand* command : pass) {
            if (command->func) {
                command->func();
            }
        }
    }
    rendering_ = false;
}

void Renderer::beginFrame() {
    drawnBatches_ = 0;
    drawnVertices_ = 0;
}

}  // namespace engine
