-- Binding errors point at the caller: the script's file and line first, arguments numbered as
-- the script wrote them, and a hint where the class or object is missing from a '.' call.
local tests = {}

local here = debug.getinfo(1, "S").short_src
local mark
-- Records the line it is called on; each case calls it on the line of its failing call.
local function line()
    mark = debug.getinfo(2, "l").currentline
end

local function error_of(fn)
    mark = nil
    local ok, err = pcall(fn)
    T.truthy(not ok, "the call raised")
    return err
end

local function check(cases)
    for _, case in ipairs(cases) do
        local err = error_of(case[2])
        T.eq(err, here .. ":" .. tostring(mark) .. ": " .. case[3], case[1])
    end
end

function tests.arguments_are_numbered_as_the_script_wrote_them()
    local label = engine.Label:create("x", 12)
    check({
        { "static, one argument short",
          function() line() engine.Label:create(12) end,
          "error in function 'create'.\n     argument #2 is '[no object]'; 'number' expected.\n" },
        { "static, first argument wrong",
          function() line() engine.Label:create(nil, 12) end,
          "error in function 'create'.\n     argument #1 is 'nil'; 'string' expected.\n" },
        { "method, first argument wrong",
          function() line() label:setString({}) end,
          "error in function 'setString'.\n     argument #1 is 'table'; 'string' expected.\n" },
        { "method, one argument too many",
          function() line() label:setString("a", "b") end,
          "error in function 'setString'.\n     argument #2 is 'string'; '[no object]' expected.\n" },
        { "a plain function counts from its first argument",
          function() line() engine.quit("x") end,
          "error in function 'quit'.\n     argument #1 is 'string'; 'number' expected.\n" },
    })
end

function tests.a_missing_class_or_object_suggests_the_colon()
    local label = engine.Label:create("x", 12)
    local hint = " (did you mean ':'?)\n"
    check({
        { "static with '.' and arguments",
          function() line() engine.Label.create("x", 12) end,
          "error in function 'create'.\n     argument #1 is 'string'; 'engine.Label' expected." .. hint },
        { "static with '.' and nothing",
          function() line() engine.Node.create() end,
          "error in function 'create'.\n     argument #1 is '[no object]'; 'engine.Node' expected." .. hint },
        { "method with '.'",
          function() line() label.setString("x") end,
          "error in function 'setString'.\n     argument #1 is 'string'; 'engine.Label' expected." .. hint },
        { "engine-style static with '.'",
          function() line() engine.Hello.create() end,
          "error in function 'lua_engine_Hello_create'.\n     argument #1 is '[no object]'; 'engine.Hello' expected." .. hint },
        -- An object or class is there, only the wrong one: the colon was used.
        { "method on another object",
          function() line() label.setString(engine.Node:create(), "x") end,
          "error in function 'setString'.\n     argument #1 is 'engine.Node'; 'engine.Label' expected.\n" },
        { "method on the class table",
          function() line() engine.Label:setString("x") end,
          "error in function 'setString'.\n     argument #1 is 'class engine.Label'; 'engine.Label' expected.\n" },
    })
end

function tests.every_kind_of_binding_error_names_the_calling_line()
    local node = engine.Node:create()
    check({
        { "engine-style static create, wrong count",
          function() line() engine.Hello:create(1) end,
          "engine.Hello:create has wrong number of arguments: 1, was expecting 0\n " },
        { "engine-style method, wrong count",
          function() line() engine.Hello:create():sayHello(1) end,
          "engine.Hello:sayHello has wrong number of arguments: 1, was expecting 0 \n" },
        { "a value refused after the checks",
          function() line() node:release() end,
          "invalid 'release' in function 'release': the script has no retain left to release" },
        { "tolua++'s own functions",
          function() line() tolua.takeownership(node) end,
          "invalid 'object' in function 'takeownership': engine objects are reference counted: use retain() and release()" },
    })
end

-- A tail call or a C function between leaves no line at the caller's level: the next script
-- line out is named, where the call was made from.
function tests.calls_without_a_line_of_their_own_name_the_next_line_out()
    local label = engine.Label:create("x", 12)
    local text = "error in function 'setString'.\n     argument #1 is 'table'; 'string' expected.\n"
    local at = debug.getinfo(1, "l").currentline; local _, tail = pcall(function() return label:setString({}) end)
    T.eq(tail, here .. ":" .. at .. ": " .. text, "tail call")
    at = debug.getinfo(1, "l").currentline; local _, direct = pcall(label.setString, label, {})
    T.eq(direct, here .. ":" .. at .. ": " .. text, "called by pcall")
end

return tests
