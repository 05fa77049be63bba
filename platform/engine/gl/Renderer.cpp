// The frame's drawing steps, run in global-Z order.
#include "engine/gl/Renderer.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

// Queues pointers to draw commands and runs them in passes of ascending global Z. render() swaps
// the queue into a local vector, so a callback may queue further commands without disturbing the
// loop over the current pass. It returns once a pass has queued nothing new.
Renderer& Renderer::getInstance() {
    static Renderer instance;
    return instance;
}

void Renderer::addCommand(CustomCommand* command) {
    if (command != nullptr) {
        queue.push_back(command);
    }
}

void Renderer::render() {
    if (rendering) {
        log("Renderer: render() called from a draw command; ignored");
        return;
    }
    rendering = true;
    while (!queue.empty()) {
        std::vector<CustomCommand*> pass;
        pass.swap(queue);
        // With Z values 1, 0, 1 the second command runs first and the other two keep their queue
        // order.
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
    rendering = false;
}

void Renderer::beginFrame() {
    drawnBatches = 0;
    drawnVertices = 0;
}

}  // namespace engine
