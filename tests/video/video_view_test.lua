-- engine.ui.VideoView from scripts: the Java calls each method makes, the defaults, the
-- listeners and the binding's error texts.
local tests = {}

local function video(index)
    java.answer("createVideoView", index or 7)
    local v = engine.ui.VideoView:create()
    java.clear()
    return v
end

-- The calls `fn` makes, starting with `method`.
local function calls_of(method, fn)
    java.clear()
    fn()
    return java.calls(method)
end

-- The three play forms are chosen by the number of arguments.
function tests.play_forms_by_argument_count()
    local v = video()
    local cases = {
        { { "movie.mp4" }, "play(7,movie.mp4,)" },
        { { "movie.mp4", "hd" }, "play(7,movie.mp4,hd)" },
        { { 3, -4, 5.9 }, "play(7,3,-4,5)" },
        { { 12 }, "play(7,12,)" },
    }
    for _, c in ipairs(cases) do
        T.same(calls_of("play", function() v:play(unpack(c[1])) end), { c[2] }, c[2])
    end
    java.clear()
    T.raises_exactly("engine.ui.VideoView:play has wrong number of arguments: 0, was expecting 1 \n",
        v.play, v)
    T.raises_exactly("engine.ui.VideoView:play has wrong number of arguments: 4, was expecting 1 \n",
        v.play, v, 1, 2, 3, 4)
    T.raises_exactly("invalid arguments in function 'lua_engine_ui_VideoView_play'", v.play, v, {})
    T.raises_exactly("invalid arguments in function 'lua_engine_ui_VideoView_play'", v.play, v, 1, "b", 3)
    T.same(java.calls(), {})
end

-- addDanmaku fills in 26.0 and -1 for what the script leaves out.
function tests.add_danmaku_defaults()
    local v = video()
    local cases = {
        { { "nice" }, "addDanmaku(7,nice,26.0,-1)" },
        { { "nice", 30 }, "addDanmaku(7,nice,30.0,-1)" },
        { { "nice", 30.5, 65280 }, "addDanmaku(7,nice,30.5,65280)" },
        { { "好" }, "addDanmaku(7,好,26.0,-1)" },
    }
    for _, c in ipairs(cases) do
        T.same(calls_of("addDanmaku", function() v:addDanmaku(unpack(c[1])) end), { c[2] }, c[2])
    end
    T.raises("wrong number of arguments: 0, was expecting 1", v.addDanmaku, v)
    T.raises("wrong number of arguments: 4, was expecting 1", v.addDanmaku, v, "a", 1, 2, 3)
    T.raises("invalid arguments", v.addDanmaku, v, "a", "big")
end

-- The other methods reach their Java calls; queries come back as boolean, numbers and text.
function tests.other_methods()
    local v = video()
    T.eq(v:getTag(), 7, "tag")
    local cases = {
        { function() v:pause() end, "pause(7)" },
        { function() v:resume() end, "resume(7)" },
        { function() v:stop() end, "stop(7)" },
        { function() v:seekTo(5000) end, "seekTo(5000)" },
        { function() v:loadThumb("t.png") end, "loadThumb(7,t.png)" },
        { function() v:addVideoEventNtf("goal") end, "addVideoEventNtf(7,goal)" },
        { function() v:setKeepAspectRatioEnabled(true) end, "setVideoKeepRatioEnabled(7,true)" },
        { function() v:setVisible(false) end, "setVisible(7,false)" },
        { function() v:setOpacity(100) end, "setOpacity(7,100)" },
    }
    for _, c in ipairs(cases) do
        T.same(calls_of("", c[1]), { c[2] }, c[2])
    end
    T.same(calls_of("", function() v:setKeepAspectRatioEnabled(true) end), {}, "unchanged flag")
    T.eq(v:isKeepAspectRatioEnabled(), true, "keep ratio")
    T.eq(v:isFullScreenEnabled(), false, "full screen")
    java.answer("getDuration", 90000)
    java.answer("getCurrentPosition", 1500)
    java.answer("isPlaying", true)
    java.answer("getPlaySource", "movie.mp4")
    T.eq(v:getDuration(), 90000, "duration")
    T.eq(v:getCurrentPosition(), 1500, "position")
    T.eq(v:isPlaying(), true, "playing")
    T.eq(v:getPlaySource(), "movie.mp4", "source")
    T.raises("invalid arguments", v.setFullScreenEnabled, v, 1)
    T.raises("wrong number of arguments: 0, was expecting 1", v.seekTo, v)
    T.raises("error in function 'lua_engine_ui_VideoView_stop'", v.stop, engine.Node:create())
end

-- Listeners get (widget, event, argument) and (widget, first, second) from the Java side's
-- events and from the script's own onVideoEvent/onChatEvent.
function tests.listeners_get_the_widget_and_the_values()
    local a, b = video(1), video(2)
    local got = {}
    a:addVideoEventListener(function(w, event, arg) got[#got + 1] = { w == a, "video", event, arg } end)
    b:addChatEventListener(function(w, first, second) got[#got + 1] = { w == b, "chat", first, second } end)
    java.video(1, 0, 0)
    java.video(2, 1, 7)
    java.chat(2, "张三", "hi")
    java.chat(1, "nobody", "listens")
    a:onVideoEvent(3, 10000)
    b:onChatEvent("me", "local")
    T.same(got, {
        { true, "video", 0, 0 },
        { true, "chat", "张三", "hi" },
        { true, "video", 3, 10000 },
        { true, "chat", "me", "local" },
    })
    T.raises("invalid arguments", a.addVideoEventListener, a, "not a function")
end

-- A listener replaced by a new one lets go of its script function.
function tests.replaced_listener_is_released()
    local v = video()
    T.truthy(T.collected_after(function(keep)
        v:addVideoEventListener(keep(function() end))
    end, function()
        v:addVideoEventListener(function() end)
    end), "replaced video listener collected")
    T.truthy(T.collected_after(function(keep)
        v:addChatEventListener(keep(function() end))
    end, function()
        v:addChatEventListener(function() end)
    end), "replaced chat listener collected")
end

-- The widget is a node: it joins the scene graph and takes the node methods.
function tests.widget_is_a_node()
    local v = video()
    local parent = engine.Node:create()
    parent:addChild(v)
    v:setPosition(10, 20)
    v:setContentSize(100, 50)
    T.eq(parent:getChildrenCount(), 1, "children")
    T.eq(tolua.type(parent:getChildByTag(7)), "engine.ui.VideoView", "child type")
    T.raises("wrong number of arguments: 1, was expecting 0", engine.ui.VideoView.create,
        engine.ui.VideoView, 1)
    parent:removeFromParent()
    T.same(calls_of("removeVideoView", drain_pool), { "removeVideoView(7)" })
end

-- Lifetimes: a release the script did not retain is an error and the parent keeps the widget;
-- once it is gone, its methods and the Java side's events find nothing to reach.
function tests.release_beyond_retains_and_use_after_removal()
    local v = video(5)
    local parent = engine.Node:create()
    parent:retain()
    parent:addChild(v)
    T.raises_exactly("invalid 'release' in function 'release': the script has no retain left to release",
        function() v:release() end)
    drain_pool()
    T.eq(v:getReferenceCount(), 1, "the parent's")
    local events = 0
    v:addVideoEventListener(function(w)
        events = events + 1
        -- A listener that drops the widget from its parent while it is being called.
        w:removeFromParent()
    end)
    java.video(5, 0, 0)
    T.eq(events, 1, "the listener ran")
    java.video(5, 0, 0)  -- no longer registered: nothing is called
    T.eq(events, 1, "the freed widget got no event")
    T.raises_exactly("invalid 'cobj' in function 'lua_engine_ui_VideoView_play'",
        function() v:play("late.mp4") end)
    T.raises_exactly("invalid 'self' in function 'getTag'", function() v:getTag() end)
    parent:release()
end

return tests
