// The projection and model-view matrix stacks.
#include "engine/gl/MatrixStack.h"

#include "engine/core/Log.h"

namespace engine {

// Keeps one stack of matrices per MatrixKind, and the stack operations read or change the top of
// the one they name. The constructor seeds both stacks with an identity through reset(), and pop()
// refuses to remove the last entry, so back() has an element to refer to.
MatrixStack& MatrixStack::getInstance() {
    static MatrixStack instance;
    return instance;
}

MatrixStack::MatrixStack() {
    reset();
}

void MatrixStack::push(MatrixKind kind) {
    std::vector<Mat4>& s = stack(kind);
    // push_back() accepts a reference into its own vector, even when it has to reallocate.
    s.push_back(s.back());
}

void MatrixStack::pop(MatrixKind kind) {
    std::vector<Mat4>& s = stack(kind);
    if (s.size() <= 1) {
        // An unbalanced pop would leave the uniforms without a matrix.
        log("matrix stack: pop without matching push ignored");
        return;
    }
    s.pop_back();
}

void MatrixStack::load(MatrixKind kind, const Mat4& matrix) {
    stack(kind).back() = matrix;
}

void MatrixStack::loadIdentity(MatrixKind kind) {
    stack(kind).back() = Mat4::identity();
}

void MatrixStack::multiply(MatrixKind kind, const Mat4& matrix) {
    Mat4& t = stack(kind).back();
    // Multiplying on the right makes the new matrix act on points before the transforms already on
    // the stack.
    t = t * matrix;
}

const Mat4& MatrixStack::top(MatrixKind kind) const {
    return stack(kind).back();
}

size_t MatrixStack::depth(MatrixKind kind) const {
    return stack(kind).size();
}

void MatrixStack::reset() {
    for (std::vector<Mat4>& s : stacks) {
        s.assign(1, Mat4::identity());
    }
}

}  // namespace engine
