-- engine.Touch: listeners get (phase, id, x, y) in the frame after the touch, until removed.
local tests = {}

function tests.listeners_get_touches_in_the_next_frame()
    local got = {}
    local loop = engine.MainLoop:getInstance()
    local id = engine.Touch:addListener(function(phase, touchId, x, y)
        got[#got + 1] = string.format("%s %d %g %g @%d", phase, touchId, x, y, loop:getFrameCount())
    end)
    T.truthy(id >= 1, "an id")
    local frame = loop:getFrameCount()
    post_touch(0, 3, 10, 20.5)
    post_touch(2, 3, 11, 21)
    T.eq(#got, 0, "nothing before the frame")
    run_frames(1)
    post_touch(1, 3, 12, 22)
    post_touch(3, 4, 0, 0)
    run_frames(1)
    T.eq(table.concat(got, ", "), string.format(
        "began 3 10 20.5 @%d, moved 3 11 21 @%d, ended 3 12 22 @%d, cancelled 4 0 0 @%d",
        frame + 1, frame + 1, frame + 2, frame + 2), "phases, ids, places and frames")
    engine.Touch:removeListener(id)
    post_touch(0, 1, 1, 1)
    run_frames(1)
    T.eq(#got, 4, "nothing after removal")
end

-- An error in a listener is reported and the other listeners still get the touch.
function tests.failing_listener_does_not_stop_the_others()
    local calls = 0
    local bad = engine.Touch:addListener(function() error("listener failed") end)
    local good = engine.Touch:addListener(function() calls = calls + 1 end)
    post_touch(0, 1, 5, 5)
    run_frames(1)
    T.eq(calls, 1, "the second listener ran")
    local errors = reported_errors()
    T.eq(#errors, 1, "one report")
    T.truthy(errors[1]:find("listener failed", 1, true), "the error")
    engine.Touch:removeListener(bad)
    engine.Touch:removeListener(good)
end

function tests.bad_arguments_raise()
    T.raises("error in function 'addListener'.", function() engine.Touch:addListener("f") end)
    T.raises("error in function 'addListener'.", function() engine.Touch.addListener(print) end)
    T.raises("error in function 'removeListener'.", function() engine.Touch:removeListener() end)
    engine.Touch:removeListener(987654)  -- unknown ids are ignored
    engine.Touch:removeListener(1.5)
end

return tests
