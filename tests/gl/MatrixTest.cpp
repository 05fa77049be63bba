// Tests of matrix products, projections and the matrix stacks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gl/Mat4.h"
#include "engine/gl/MatrixStack.h"

namespace {

using engine::Mat4;
using engine::MatrixKind;
using engine::MatrixStack;
using engine::Vec2;

// Products apply the right-hand matrix first.
TEST(MatrixTest, ProductOrderAndPointTransform) {
    const Mat4 m = Mat4::translation(10, 0) * Mat4::rotationZ(static_cast<float>(M_PI) / 2) *
                   Mat4::scaling(2, 3);
    const Vec2 p = m.transformPoint({1, 1});  // scale -> (2,3), rotate -> (-3,2), move -> (7,2)
    EXPECT_NEAR(p.x, 7.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
}

// The 2-D projection maps the design box onto clip space with the origin bottom-left.
TEST(MatrixTest, OrthographicMapsCorners) {
    const Mat4 p = Mat4::orthographic(0, 200, 0, 100, -1, 1);
    const Vec2 bl = p.transformPoint({0, 0});
    const Vec2 tr = p.transformPoint({200, 100});
    EXPECT_NEAR(bl.x, -1.0f, 1e-6f);
    EXPECT_NEAR(bl.y, -1.0f, 1e-6f);
    EXPECT_NEAR(tr.x, 1.0f, 1e-6f);
    EXPECT_NEAR(tr.y, 1.0f, 1e-6f);
}

// Push duplicates, multiply changes only the top, pop restores, an extra pop is refused.
TEST(MatrixTest, StackPushMultiplyPop) {
    MatrixStack stack;
    stack.load(MatrixKind::ModelView, Mat4::translation(1, 2));
    stack.push(MatrixKind::ModelView);
    stack.multiply(MatrixKind::ModelView, Mat4::scaling(2, 2));
    EXPECT_EQ(stack.depth(MatrixKind::ModelView), 2u);
    EXPECT_TRUE(stack.top(MatrixKind::ModelView)
                    .nearlyEquals(Mat4::translation(1, 2) * Mat4::scaling(2, 2)));
    EXPECT_TRUE(stack.top(MatrixKind::Projection).nearlyEquals(Mat4::identity()));
    stack.pop(MatrixKind::ModelView);
    EXPECT_TRUE(stack.top(MatrixKind::ModelView).nearlyEquals(Mat4::translation(1, 2)));
    stack.pop(MatrixKind::ModelView);
    EXPECT_EQ(stack.depth(MatrixKind::ModelView), 1u);
}

}  // namespace
