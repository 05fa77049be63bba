-- engine.Hello, the sample of the engine's binding style: calls and exact error texts.
local tests = {}

function tests.calls_and_types()
    local h = engine.Hello:create()
    T.eq(tolua.type(h), "engine.Hello", "create's type")
    T.eq(h:init(), true, "init")
    T.eq(select("#", h:sayHello()), 0, "sayHello returns nothing")
    local made = engine.Hello:new()
    T.eq(tolua.type(made), "engine.Hello", "new's type")
    T.eq(made:getReferenceCount(), 1, "new holds one reference")
end

function tests.wrong_argument_counts()
    local h = engine.Hello:create()
    T.raises_exactly("engine.Hello:create has wrong number of arguments: 1, was expecting 0\n ",
        function() return engine.Hello:create(1) end)
    T.raises_exactly("engine.Hello:sayHello has wrong number of arguments: 1, was expecting 0 \n",
        function() h:sayHello(1) end)
    T.raises_exactly("engine.Hello:init has wrong number of arguments: 2, was expecting 0 \n",
        function() h:init("a", "b") end)
    T.raises_exactly("engine.Hello:new has wrong number of arguments: 1, was expecting 0 \n",
        function() engine.Hello:new({}) end)
end

function tests.wrong_self()
    local cases = {
        { "lua_engine_Hello_sayHello", function() engine.Hello.sayHello(5) end },
        { "lua_engine_Hello_sayHello", function() engine.Hello.sayHello(engine.Hello) end },
        { "lua_engine_Hello_init", function() engine.Hello.init(engine.Node:create()) end },
        { "lua_engine_Hello_create", function() engine.Hello.create() end },
        { "lua_engine_Hello_create", function() engine.Hello.create(engine.Node) end },
        { "lua_engine_Hello_new", function() engine.Hello.new("x") end },
    }
    for _, case in ipairs(cases) do
        T.raises("error in function '" .. case[1] .. "'.", case[2])
    end
end

-- Once the autorelease pool freed the object, its userdata holds null.
function tests.destroyed_object_is_invalid_cobj()
    local h = engine.Hello:create()
    run_frames(1)
    T.raises_exactly("invalid 'cobj' in function 'lua_engine_Hello_sayHello'",
        function() h:sayHello() end)
    T.raises_exactly("invalid 'cobj' in function 'lua_engine_Hello_init'",
        function() h:init() end)
end

-- Hello derives from the engine's reference-counted type.
function tests.inherits_ref()
    local h = engine.Hello:create()
    h:retain()
    T.eq(h:getReferenceCount(), 2, "after retain")
    h:release()
    T.eq(h:getReferenceCount(), 1, "after release")
end

return tests
