-- engine.quit and the services: main loop, scheduler, custom events, file search.
local tests = {}

function tests.quit_with_and_without_code()
    engine.quit(7)
    local requested, code = quit_state()
    T.eq(requested, true, "quit requested")
    T.eq(code, 7, "exit code")
    engine.quit()
    requested, code = quit_state()
    T.eq(code, 0, "default exit code")
    engine.quit(2.9)
    requested, code = quit_state()
    T.eq(code, 2, "truncated exit code")
    T.raises("error in function 'quit'.", engine.quit, "x")
    T.raises("error in function 'quit'.", engine.quit, 1, 2)
end

function tests.main_loop_reports_view_and_frames()
    local loop = engine.MainLoop:getInstance()
    T.eq(tolua.type(loop), "engine.MainLoop", "type")
    T.truthy(rawequal(loop, engine.MainLoop:getInstance()), "one instance")
    local w, h = loop:getFrameSize()
    T.eq(w, 160, "frame width")
    T.eq(h, 120, "frame height")
    w, h = loop:getWinSize()
    T.eq(w, 160, "win width")
    T.eq(h, 120, "win height")
    T.eq(loop:getViewName(), "enginelua", "view name")
    T.eq(type(loop:getAnimationInterval()), "number", "animation interval")
    local before = loop:getFrameCount()
    run_frames(2)
    T.eq(loop:getFrameCount(), before + 2, "frame count")
    T.eq(loop:getDeltaTime(), 0.25, "fixed delta")
    T.eq(loop:getRunningScene(), nil, "no scene yet")
    T.raises("error in function 'getFrameSize'.", engine.MainLoop.getFrameSize, engine.MainLoop)
    T.raises("error in function 'getInstance'.", engine.MainLoop.getInstance, loop)
    T.raises("error in function 'getWinSize'.", loop.getWinSize, loop, 1)
end

function tests.run_and_replace_scene()
    local loop = engine.MainLoop:getInstance()
    local first, second = engine.Scene:create(), engine.Scene:create()
    loop:runWithScene(first)
    T.truthy(rawequal(loop:getRunningScene(), first), "first runs at once")
    loop:replaceScene(second)
    T.truthy(rawequal(loop:getRunningScene(), first), "replacement waits for the frame")
    run_frames(1)
    T.truthy(rawequal(loop:getRunningScene(), second), "second runs after a frame")
    T.eq(tolua.type(loop:getRunningScene()), "engine.Scene", "running scene's type")
    T.raises("error in function 'runWithScene'.", loop.runWithScene, loop, engine.Node:create())
    T.raises("error in function 'replaceScene'.", loop.replaceScene, loop)
end

function tests.scheduler_passes_dt_until_unscheduled()
    local calls = {}
    local id = engine.Scheduler:schedule(function(dt) calls[#calls + 1] = dt end, 0)
    T.eq(type(id), "number", "id")
    run_frames(3)
    T.eq(#calls, 3, "called every frame")
    T.eq(calls[1], 0.25, "dt")
    engine.Scheduler:unschedule(id)
    run_frames(2)
    T.eq(#calls, 3, "no call after unschedule")
    engine.Scheduler:unschedule(id)      -- twice: ignored
    engine.Scheduler:unschedule(123456)  -- never issued: ignored
end

function tests.scheduler_interval_and_self_unschedule()
    local every, once = {}, 0
    engine.Scheduler:schedule(function(dt) every[#every + 1] = dt end, 0.5)
    local id
    id = engine.Scheduler:schedule(function()
        once = once + 1
        engine.Scheduler:unschedule(id)
    end)
    run_frames(6)
    T.eq(#every, 3, "every second frame at 0.25 s a frame")
    T.eq(every[1], 0.5, "dt is the time since the last call")
    T.eq(once, 1, "unscheduled from inside itself")
end

function tests.scheduler_releases_the_handler()
    local released = T.collected_after(function(keep)
        return engine.Scheduler:schedule(keep(function() end), 0)
    end, function(id)
        engine.Scheduler:unschedule(id)
    end)
    T.truthy(released, "the function was released")
end

function tests.scheduler_argument_errors()
    T.raises("error in function 'schedule'.", function() engine.Scheduler:schedule(nil, 0) end)
    T.raises("error in function 'schedule'.", function() engine.Scheduler:schedule(print, "x") end)
    T.raises("error in function 'schedule'.", function() engine.Scheduler.schedule(print, 0) end)
    T.raises("error in function 'unschedule'.", function() engine.Scheduler:unschedule() end)
end

-- An error in a scheduled function is reported with a traceback; frames and others go on.
function tests.error_in_scheduled_function_is_reported()
    local frames, good = 0, 0
    engine.Scheduler:schedule(function()
        frames = frames + 1
        if frames == 1 then error("boom in frame one") end
    end)
    engine.Scheduler:schedule(function() good = good + 1 end)
    run_frames(2)
    T.eq(frames, 2, "the failing function ran again")
    T.eq(good, 2, "the other function ran both frames")
    local errors = reported_errors()
    T.eq(#errors, 1, "one report")
    T.truthy(errors[1]:find("[LUA ERROR]", 1, true), "prefix")
    T.truthy(errors[1]:find("boom in frame one", 1, true), "message")
    T.truthy(errors[1]:find("stack traceback", 1, true), "traceback")
end

function tests.listener_receives_dispatched_name()
    local got = {}
    local id = engine.CustomEvents:addListener("APP_ENTER_BACKGROUND_EVENT",
        function(name) got[#got + 1] = name end)
    T.eq(engine.CustomEvents:dispatch("APP_ENTER_BACKGROUND_EVENT"), 1, "listeners called")
    T.eq(engine.CustomEvents:dispatch("OTHER_EVENT"), 0, "other events")
    T.eq(#got, 1, "calls")
    T.eq(got[1], "APP_ENTER_BACKGROUND_EVENT", "name")
    engine.CustomEvents:removeListener(id)
    engine.CustomEvents:dispatch("APP_ENTER_BACKGROUND_EVENT")
    T.eq(#got, 1, "no call after removal")
    T.raises("error in function 'addListener'.",
        function() engine.CustomEvents:addListener("E") end)
    T.raises("error in function 'dispatch'.", function() engine.CustomEvents:dispatch({}) end)
end

function tests.listener_errors_do_not_stop_dispatch()
    local second = 0
    engine.CustomEvents:addListener("E", function() error("listener failed") end)
    engine.CustomEvents:addListener("E", function() second = second + 1 end)
    engine.CustomEvents:dispatch("E")
    T.eq(second, 1, "second listener ran")
    T.truthy(reported_errors()[1]:find("listener failed", 1, true), "reported")
end

function tests.listener_removal_releases_the_handler()
    T.truthy(T.collected_after(function(keep)
        return engine.CustomEvents:addListener("E", keep(function() end))
    end, function(id)
        engine.CustomEvents:removeListener(id)
    end), "the function was released")
end

function tests.file_search_answers()
    local files = engine.FileSearch:getInstance()
    T.eq(tolua.type(files), "engine.FileSearch", "type")
    local f = io.open(TEST_TMP .. "/hello.txt", "wb")
    f:write("hi\0there")
    f:close()
    T.eq(files:getWritablePath(), TEST_TMP .. "/", "writable path")
    T.eq(files:fullPathForFilename("hello.txt"), TEST_TMP .. "/hello.txt", "full path")
    T.eq(files:fullPathForFilename("missing.txt"), "", "missing file")
    T.eq(files:isFileExist("hello.txt"), true, "exists")
    T.eq(files:isFileExist("missing.txt"), false, "missing")
    T.eq(files:getStringFromFile("hello.txt"), "hi\0there", "whole file, zero byte kept")
    T.eq(files:getStringFromFile("missing.txt"), "", "missing file's text")
    local paths = files:getSearchPaths()
    T.eq(#paths, 1, "one search path")
    T.eq(paths[1], TEST_TMP .. "/", "search path")
    T.raises("error in function 'isFileExist'.", files.isFileExist, files)
    T.raises("error in function 'getStringFromFile'.", files.getStringFromFile, files, {})
end

return tests
