#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

/// One queued drawing step: a callback run in global-Z order. Owned by whoever queues it
/// (usually a node, which re-initialises it every frame); it must outlive the render pass.
class CustomCommand {
public:
    /// Resets the command for this frame at global Z `z`, clearing the callback.
    void init(float z) {
        globalZ = z;
        func = nullptr;
    }
    /// The global Z order the renderer sorts by.
    float getGlobalZ() const { return globalZ; }

    /// The drawing to run.
    std::function<void()> func;

private:
    float globalZ = 0.0f;
};

/// Collects the frame's draw commands and runs them sorted by global Z, stable for ties.
class Renderer {
public:
    /// The renderer of the GL thread.
    static Renderer& getInstance();

    /// Queues `command` (not owned) for the next render().
    void addCommand(CustomCommand* command);
    /// Runs the queued commands in ascending global Z (queue order for equal Z) and empties
    /// the queue; commands queued while rendering run after them, in a later pass.
    void render();
    /// Drops queued commands without running them.
    void clear() { queue.clear(); }
    /// Number of commands waiting.
    size_t queuedCount() const { return queue.size(); }

    /// Resets the statistics (once per frame, before drawing).
    void beginFrame();
    /// Adds to the draw-call count.
    void addDrawnBatches(uint64_t count) { drawnBatches += count; }
    /// Adds to the vertex count.
    void addDrawnVertices(uint64_t count) { drawnVertices += count; }
    /// Draw calls since beginFrame().
    uint64_t getDrawnBatches() const { return drawnBatches; }
    /// Vertices since beginFrame().
    uint64_t getDrawnVertices() const { return drawnVertices; }

private:
    std::vector<CustomCommand*> queue;
    uint64_t drawnBatches = 0;
    uint64_t drawnVertices = 0;
    bool rendering = false;
};

}  // namespace engine
