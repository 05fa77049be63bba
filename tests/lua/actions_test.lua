-- Actions run over frames driven by the main loop at a fixed 0.25 s a frame.
local tests = {}

-- A node in the running scene, so that its actions run.
local function running_node()
    local scene = engine.Scene:create()
    local node = engine.Node:create()
    scene:addChild(node)
    engine.MainLoop:getInstance():runWithScene(scene)
    return node
end

function tests.interval_actions_reach_their_targets()
    local node = running_node()
    local move = engine.MoveTo:create(1, 100, 50)
    T.eq(tolua.type(move), "engine.MoveTo", "type")
    T.eq(move:getDuration(), 1, "duration")
    T.truthy(rawequal(node:runAction(move), move), "runAction returns the action")
    node:runAction(engine.ScaleTo:create(0.5, 3))
    node:runAction(engine.RotateBy:create(1, 90))
    node:runAction(engine.FadeTo:create(1, 0))
    run_frames(3)  -- the first frame starts the clock: 0.5 s have passed
    local x, y = node:getPosition()
    T.near(x, 50, "halfway x")
    T.near(y, 25, "halfway y")
    run_frames(10)
    x, y = node:getPosition()
    T.eq(x, 100, "x at the end")
    T.eq(y, 50, "y at the end")
    T.eq(node:getScale(), 3, "scale at the end")
    T.eq(node:getRotation(), 90, "rotation at the end")
    T.eq(node:getOpacity(), 0, "opacity at the end")
    T.eq(node:getNumberOfRunningActions(), 0, "all done")
    T.raises_exactly("invalid 'self' in function 'getDuration'",
        function() move:getDuration() end)  -- the finished action is gone
end

function tests.sequence_with_move_by_delay_and_call()
    local node = running_node()
    local calls = 0
    local seq = engine.Sequence:create(engine.MoveBy:create(0.5, 10, 0),
        engine.DelayTime:create(0.5), engine.CallFunc:create(function() calls = calls + 1 end))
    T.eq(tolua.type(seq), "engine.Sequence", "type")
    T.eq(seq:getDuration(), 1, "duration is the sum")
    node:runAction(seq)
    run_frames(4)
    T.eq(calls, 0, "not called before the delay ends")
    run_frames(10)
    T.eq(calls, 1, "called once")
    T.eq(node:getPosition(), 10, "moved by 10")
end

function tests.stop_all_actions()
    local node = running_node()
    node:runAction(engine.MoveBy:create(1, 100, 0))
    run_frames(3)
    node:stopAllActions()
    local x = node:getPosition()
    run_frames(5)
    T.eq(node:getPosition(), x, "no movement after stop")
    T.eq(node:getNumberOfRunningActions(), 0, "none left")
end

function tests.callfunc_error_is_reported_and_frames_go_on()
    local node = running_node()
    node:runAction(engine.CallFunc:create(function() error("call failed") end))
    local after = 0
    engine.Scheduler:schedule(function() after = after + 1 end)
    run_frames(3)
    T.eq(after, 3, "frames went on")
    T.truthy(reported_errors()[1]:find("call failed", 1, true), "reported")
end

function tests.callfunc_releases_its_function_with_the_action()
    T.truthy(T.collected_after(function(keep)
        local action = engine.CallFunc:create(keep(function() end))
        action:retain()
        return action
    end, function(action)
        action:release()
        run_frames(1)  -- the pool's reference
    end), "the function was released")
end

function tests.action_argument_errors()
    local cases = {
        function() engine.MoveTo:create(1, 2) end,
        function() engine.MoveTo:create(1, 2, "y") end,
        function() engine.ScaleTo:create(1) end,
        function() engine.FadeTo:create(1, 2, 3) end,
        function() engine.DelayTime:create() end,
        function() engine.Sequence:create() end,
        function() engine.Sequence:create(engine.MoveBy:create(1, 1, 1), 5) end,
        function() engine.CallFunc:create("f") end,
        function() engine.MoveTo.create(1, 1, 1, 1) end,
    }
    for i, case in ipairs(cases) do
        local ok, err = pcall(case)
        T.eq(ok, false, "case " .. i .. " raises")
        T.truthy(tostring(err):find("error in function 'create'.", 1, true), "case " .. i .. ": " .. tostring(err))
    end
    local node = engine.Node:create()
    T.raises("error in function 'runAction'.", node.runAction, node, engine.Node:create())
end

return tests
