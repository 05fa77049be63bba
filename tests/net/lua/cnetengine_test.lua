-- CNetEngine's script surface without a server: constants, the shared instance, handlers,
-- the single-player switches and the argument rules.
local tests = {}

local function net() return CNetEngine:create() end

function tests.constants_are_the_handler_types()
    local expected = { TYPE_ONCONNECT = 1, TYPE_ONCLOSE = 2, TYPE_ONMESSAGE = 3,
                       TYPE_ONNETLOWER = 4, TYPE_ONNETCLOSE = 5 }
    for name, value in pairs(expected) do
        T.eq(CNetEngine[name], value, name)
    end
    T.eq(CNetEngine.TYPE_ONNOTIFY, nil, "no constant for notifications")
end

function tests.create_gives_the_one_shared_engine()
    local a, b = CNetEngine:create(), CNetEngine:create()
    T.eq(tolua.type(a), "CNetEngine", "type")
    T.truthy(rawequal(a, b), "same userdata")
    T.eq(a:Init(), true, "already running")
    T.eq(select("#", a:UnInit()), 0, "UnInit returns nothing")
    T.eq(a:Init(), true, "runs again")
    T.eq(a:isConnected(), false, "not connected")
    collectgarbage("collect")
    T.truthy(rawequal(CNetEngine:create(), a), "scripts never collect it")
end

function tests.handlers_register_replace_and_go()
    local e = net()
    T.eq(e:getScriptHandler(CNetEngine.TYPE_ONCLOSE), -1, "none yet")
    T.eq(select("#", e:registerScriptHandler(function() end, CNetEngine.TYPE_ONCLOSE)), 0, "returns nothing")
    local first = e:getScriptHandler(2)
    T.truthy(first > 0, "a reference")
    T.eq(e:getScriptHandler(2.9), first, "numbers are cut toward zero")
    e:registerScriptHandler(function() end, 2)
    local second = e:getScriptHandler(2)
    T.truthy(second ~= first, "replaced")
    e:unregisterScriptHandler(2)
    T.eq(e:getScriptHandler(2), -1, "gone")
    e:unregisterScriptHandler(4)
    T.eq(e:getScriptHandler(4), -1, "removing nothing is fine")
end

-- A type that names no event is a key like any other, over the whole range of int.
function tests.handler_types_outside_the_events()
    local e = net()
    for _, type in ipairs({0, -1, 6, 7, 2^31 - 1, 2^31, -2^31, 1e300, -1e300}) do
        e:registerScriptHandler(function() end, type)
        T.truthy(e:getScriptHandler(type) > 0, "registered under " .. type)
        e:unregisterScriptHandler(type)
        T.eq(e:getScriptHandler(type), -1, "removed from " .. type)
    end
end

-- Handlers that were replaced or removed are let go, so the functions can be collected.
function tests.released_handlers_are_collected()
    local e = net()
    local gone = T.collected_after(function(track)
        e:registerScriptHandler(track(function() end), 3)
    end, function() e:unregisterScriptHandler(3) end)
    T.truthy(gone, "the function was collected")
end

function tests.single_mode_switches()
    local e = net()
    T.eq(e:IsSingleModeRun(), false, "off at first")
    T.eq(select("#", e:SetSingleModeRun(true)), 0, "returns nothing")
    T.eq(e:IsSingleModeRun(), true, "on")
    T.eq(e:Start("127.0.0.1", 1, 5), 0, "Start makes no connection")
    T.eq(e:isConnected(), false, "still not connected")
    -- No Java host here: nothing is reached, and Send and Send_sg still say true.
    local packet = net_packet(5, "abc", 0, 0)
    T.eq(e:Send(packet, #packet), true, "Send")
    T.eq(e:Send_sg(packet, #packet), true, "Send_sg")
    T.eq(e:StopSingleGame(), false, "no local server to stop")
    e:SetSingleModeRun(false)
    T.eq(e:IsSingleModeRun(), false, "off")
end

function tests.send_takes_a_copy_and_checks_the_length()
    local e = net()
    local packet = net_packet(7, "payload", 0, 0)
    local copy = packet .. ""
    T.eq(e:Send(packet, #packet), false, "not connected")
    T.eq(e:Send_sg(packet, #packet), true, "Send_sg always")
    T.eq(packet, copy, "the script's string is unchanged")
    for _, length in ipairs({ #packet + 1, -1, -100, 1e12 }) do
        T.eq(e:Send_sg(packet, length), false, "Send_sg length " .. length)
        T.eq(e:Send(packet, length), false, "Send length " .. length)
    end
    T.eq(e:Send(12345, 5), false, "a number is a text; not connected")
    T.eq(e:Send_sg(12345, 5), true, "a number is a text")
end

function tests.setNetDisconnectWaitingTime_takes_a_number()
    T.eq(select("#", net():setNetDisconnectWaitingTime(7)), 0, "returns nothing")
    net():setNetDisconnectWaitingTime(5)
end

function tests.wrong_arguments_raise_the_fixed_texts()
    local e = net()
    local f = function() end
    local cases = {
        { "create", function() return CNetEngine:create(1) end, "'[no object]' expected." },
        { "create", function() return CNetEngine.create() end, "" },
        { "create", function() return CNetEngine.create(e) end, "" },
        { "Init", function() return e:Init(1) end, "argument #1 is 'number'; '[no object]' expected." },
        { "Init", function() return CNetEngine:Init() end,
          "argument #1 is 'class CNetEngine'; 'CNetEngine' expected." },
        { "UnInit", function() return e:UnInit(false) end, "'[no object]' expected." },
        { "Start", function() return e:Start() end, "argument #1 is '[no object]'; 'string' expected." },
        { "Start", function() return e:Start(nil, 1, 2) end, "argument #1 is 'nil'; 'string' expected." },
        { "Start", function() return e:Start({}, 1, 2) end, "'string' expected." },
        { "Start", function() return e:Start("h") end, "argument #2 is '[no object]'; 'number' expected." },
        { "Start", function() return e:Start("h", "x", 2) end, "argument #2 is 'string'; 'number' expected." },
        { "Start", function() return e:Start("h", 1) end, "argument #3 is '[no object]'; 'number' expected." },
        { "Start", function() return e:Start("h", 1, 2, 3) end,
          "argument #4 is 'number'; '[no object]' expected." },
        { "Stop", function() return e:Stop(1) end, "'[no object]' expected." },
        { "isConnected", function() return e:isConnected(1) end, "'[no object]' expected." },
        { "Send", function() return e:Send() end, "'string' expected." },
        { "Send", function() return e:Send(nil, 1) end, "'string' expected." },
        { "Send", function() return e:Send("abc") end, "'number' expected." },
        { "Send", function() return e:Send("abc", nil) end, "'number' expected." },
        { "Send", function() return e:Send("abc", 3, 4) end, "'[no object]' expected." },
        { "Send", function() return CNetEngine.Send("abc", 3) end, "" },
        { "Send_sg", function() return e:Send_sg(true, 1) end, "'string' expected." },
        { "Send_sg", function() return e:Send_sg("abc", 3, 4) end, "'[no object]' expected." },
        { "StopSingleGame", function() return e:StopSingleGame(1) end, "'[no object]' expected." },
        { "IsSingleModeRun", function() return e:IsSingleModeRun(true) end, "'[no object]' expected." },
        { "SetSingleModeRun", function() return e:SetSingleModeRun() end, "'boolean' expected." },
        { "SetSingleModeRun", function() return e:SetSingleModeRun(nil) end, "'boolean' expected." },
        { "SetSingleModeRun", function() return e:SetSingleModeRun(1) end, "'boolean' expected." },
        { "SetSingleModeRun", function() return e:SetSingleModeRun(true, 1) end, "'[no object]' expected." },
        { "registerScriptHandler", function() return e:registerScriptHandler(1, 1) end,
          "argument #1 is 'number'; 'function' expected." },
        { "registerScriptHandler", function() return e:registerScriptHandler(nil, 1) end, "'function' expected." },
        { "registerScriptHandler", function() return e:registerScriptHandler(f) end, "'number' expected." },
        { "registerScriptHandler", function() return e:registerScriptHandler(f, "x") end, "'number' expected." },
        { "registerScriptHandler", function() return e:registerScriptHandler(f, 1, 2) end,
          "'[no object]' expected." },
        { "unregisterScriptHandler", function() return e:unregisterScriptHandler() end, "'number' expected." },
        { "unregisterScriptHandler", function() return e:unregisterScriptHandler(1, 2) end,
          "'[no object]' expected." },
        { "getScriptHandler", function() return e:getScriptHandler({}) end, "'number' expected." },
        { "setNetDisconnectWaitingTime", function() return e:setNetDisconnectWaitingTime() end,
          "'number' expected." },
    }
    for _, case in ipairs(cases) do
        raises_in(case[1], case[3], case[2])
    end
    T.eq(e:getScriptHandler(1), -1, "no failed call registered anything")
    T.eq(e:IsSingleModeRun(), false, "no failed call switched the mode")
end

function tests.a_null_instance_is_invalid_self()
    local broken = null_instance("CNetEngine")
    local calls = {
        Init = {}, UnInit = {}, Start = { "h", 1, 2 }, Stop = {}, isConnected = {},
        Send = { "abc", 3 }, Send_sg = { "abc", 3 }, StopSingleGame = {}, IsSingleModeRun = {},
        SetSingleModeRun = { true }, registerScriptHandler = { function() end, 1 },
        unregisterScriptHandler = { 1 }, getScriptHandler = { 1 },
        setNetDisconnectWaitingTime = { 5 },
    }
    for name, args in pairs(calls) do
        raises_invalid_self(name, function() CNetEngine[name](broken, unpack(args)) end)
    end
end

return tests
