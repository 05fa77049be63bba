#pragma once

#include <cstddef>
#include <vector>

#include "engine/gl/Mat4.h"

namespace engine {

/// Which of the two matrix stacks an operation addresses.
enum class MatrixKind { Projection, ModelView };

/// The projection and model-view matrix stacks the built-in shader uniforms read.
class MatrixStack {
public:
    /// The stacks of the GL thread.
    static MatrixStack& getInstance();

    MatrixStack();

    /// Duplicates the top of the stack.
    void push(MatrixKind kind);
    /// Drops the top; the last matrix is never dropped (logged instead).
    void pop(MatrixKind kind);
    /// Replaces the top.
    void load(MatrixKind kind, const Mat4& matrix);
    /// Replaces the top by the identity.
    void loadIdentity(MatrixKind kind);
    /// Replaces the top T by T * matrix.
    void multiply(MatrixKind kind, const Mat4& matrix);
    /// The top of the stack.
    const Mat4& top(MatrixKind kind) const;
    /// The number of matrices on the stack (at least one).
    size_t depth(MatrixKind kind) const;
    /// Both stacks back to a single identity.
    void reset();

private:
    std::vector<Mat4> stacks[2];

    std::vector<Mat4>& stack(MatrixKind kind) { return stacks[static_cast<int>(kind)]; }
    const std::vector<Mat4>& stack(MatrixKind kind) const { return stacks[static_cast<int>(kind)]; }
};

}  // namespace engine
