#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gl/GlSurface.h"
#include "gl/GlView.h"
#include "support/TempDir.h"

struct lua_State;

namespace zeltest {

/// A fresh script engine with the engine bindings and Hello registered, a headless view of
/// kWidth x kHeight pixels as the main loop's GL view, a fixed frame delta of kDelta, and a
/// temporary directory as the only search path and the writable path.
class EngineLuaTest : public ViewTest<160, 120> {
protected:
    static constexpr float kDelta = 0.25f;

    EngineLuaTest() : ViewTest("enginelua") {}
    void setUpView() override;
    void TearDown() override;

    static lua_State* L();
    /// Runs code that must succeed.
    void run(const std::string& code);

    TempDir tmp;
    std::vector<std::string> errors;
};

/// Adds the globals test scripts use: T (assertions), TEST_TMP, HAS_GL, run_frames(n),
/// write_png(path, w, h, r, g, b, a), pixel_at(x, y) -> r, g, b, a (y up from the bottom),
/// reported_errors() -> array of texts, quit_state() -> requested, code.
void installScriptHelpers(lua_State* L, const std::string& tmp, engine::GlSurface* surface,
                          std::vector<std::string>* errors);

/// Where the test scripts live.
std::string scriptDir();

}  // namespace zeltest
