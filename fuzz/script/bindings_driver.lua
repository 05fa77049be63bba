-- Turns fuzzer bytes into calls on every function the launch's bindings added: walks the
-- tables at run time, keeps the objects calls return in a pool and hands them back as self
-- and as arguments of every type. Loaded by bindings_fuzz.cpp into each fresh state; step()
-- answers how many frames to run before the next step (-1: the sequence is over).

local bare = __fuzz_bare
__fuzz_bare = nil

local MAX_OPS = 160      -- calls, frames and collections per input
local MAX_FRAMES = 20    -- frames per input
local POOL = 16          -- objects kept for later calls
local STRINGS = 8        -- strings results kept as arguments

-- ZEL_FUZZ_TRACE=1 prints each call (name, argument count, success, result or error).
local trace = os.getenv("ZEL_FUZZ_TRACE") ~= nil

-- The value at a dotted path from _G, or nil.
local function path(name)
    local v = _G
    for part in name:gmatch("[^.]+") do v = type(v) == "table" and rawget(v, part) or nil end
    return v
end

-- Functions no input may call, with why. Extra full names come from ZEL_FUZZ_DENY
-- (comma-separated), e.g. to leave out one whose fault another change fixes.
local denied = {
    -- Latches the host's quit request, which nothing clears: every later input would differ.
    ["engine.quit"] = true,
    -- Connects to whatever address the bytes name (numeric ones skip the resolver).
    ["CNetEngine.Start"] = true,
    -- Real lookups and connections, or HTTP requests, on worker threads.
    ["engine.Network.isReachable"] = true,
    ["engine.Http.request"] = true,
    -- Write below a directory or file the bytes name, anywhere on the disk.
    ["HelperFunc.uncompressDir"] = true,
    ["sqlite3.open"] = true,
}
for name in (os.getenv("ZEL_FUZZ_DENY") or ""):gmatch("[^,%s]+") do
    denied[name] = true
end
-- The same functions by identity, whatever name the walk reaches them under.
local deniedFunctions = {}
local function resolveDenied()
    for name in pairs(denied) do
        local f = path(name)
        if type(f) == "function" then deniedFunctions[f] = true end
    end
end

-- Modules of Debian's packages: not ours to fuzz here.
local foreign = {lpeg = true, cjson = true, ["cjson.safe"] = true, zlib = true, lfs = true,
                 socket = true, ["socket.core"] = true, mime = true, ["mime.core"] = true}

---------------------------------------------------------------------------------------------
-- The walk

local entries = {}       -- {name =, f =, owner =}, in a fixed order
local known = {}         -- function or table -> true once listed

local function hidden(key)
    return type(key) ~= "string" or key:match("^__") ~= nil or key:match("^%.") ~= nil
        or key:match("^tolua_") ~= nil
end

local function sortedKeys(t)
    local keys = {}
    for key in pairs(t) do
        if not hidden(key) then keys[#keys + 1] = key end
    end
    table.sort(keys)
    return keys
end

local walk
local function walkValue(name, value, owner)
    if type(value) == "function" then
        local skipped = bare[value] or denied[name] or deniedFunctions[value]
        if not known[value] and not skipped then
            known[value] = true
            entries[#entries + 1] = {name = name, f = value, owner = owner}
        end
    elseif type(value) == "table" then
        walk(name, value)
    end
end

-- Lists the functions of t and of the tables below it. Metatables (a class's base, the
-- methods of objects) wait until every named table is listed, so functions keep the names
-- scripts know them by.
local metatables = {}
walk = function(prefix, t)
    if known[t] then return end
    known[t] = true
    local added = bare[t] == nil
    for _, key in ipairs(sortedKeys(t)) do
        local name = prefix .. "." .. key
        if added or not bare[rawget(t, key)] then
            walkValue(name, rawget(t, key), t)
        end
    end
    local meta = getmetatable(t)
    if type(meta) == "table" then
        metatables[#metatables + 1] = {prefix .. "~", meta}
        if type(meta.__index) == "table" then
            metatables[#metatables + 1] = {prefix .. "~", meta.__index}
        end
    end
end

local function walkMetatables()
    local i = 1
    while metatables[i] do
        walk(metatables[i][1], metatables[i][2])
        i = i + 1
    end
    metatables = {}
end

local function walkGlobals()
    for module in pairs(package.preload) do
        if not foreign[module] and not bare["preload:" .. module] then pcall(require, module) end
    end
    resolveDenied()
    for _, key in ipairs(sortedKeys(_G)) do
        if not foreign[key] and key ~= "package" and key ~= "_G" then
            walkValue(key, rawget(_G, key), _G)
        end
    end
    for _, module in ipairs(sortedKeys(package.loaded)) do
        if not foreign[module] and module ~= "_G" and type(package.loaded[module]) == "table" then
            walk(module, package.loaded[module])
        end
    end
    walkMetatables()
end

-- Methods of an object a call returned, when its metatable was not listed yet.
local function walkObject(from, object)
    local meta = getmetatable(object)
    if type(meta) == "table" and not known[meta] then
        local before = #entries
        walk(from .. "()", meta)
        if type(meta.__index) == "table" then walk(from .. "()", meta.__index) end
        walkMetatables()
        return #entries > before
    end
    return false
end

---------------------------------------------------------------------------------------------
-- Bytes

local data, at = "", 1
local function byte()
    local b = data:byte(at)
    at = at + 1
    return b or 0
end
local function word() return byte() * 256 + byte() end
local function more() return at <= #data end

---------------------------------------------------------------------------------------------
-- Values

local pool, strings = {}, {}
local nextSlot, nextString = 1, 1

local numbers = {0, -0.0, 1, -1, 2, 3, 5, 0.5, -0.5, 7, 10, 16, 100, 255, 256, -255, 1000,
                 65535, 65536, 1e6, 1e9, -1e9, 2^31 - 1, 2^31, -2^31, -2^31 - 1, 2^32, 2^32 + 1,
                 2^53, -2^53, 2^63, 2^64, 1e300, -1e300, 1e-300, 5e-324, math.huge, -math.huge,
                 0 / 0, 1.5, 12, 32767, 32768, 10922, 10923}
-- Ids SdkManager:callfunc routes, and the event types of the handlers.
local ids = {}
for _, block in ipairs({{101, 106}, {1101, 1108}, {1301, 1313}, {1401, 1419}, {1, 5}}) do
    for id = block[1] - 1, block[2] + 1 do ids[#ids + 1] = id end
end
local texts = {"", "a", "0", "1", "-1", "0x10", "1e999", "nan", " 12 ", "\0", "a\0b", "中文",
               "\xc0\xaf\xff\xfe", "tile.png", "missing.png", "/", ".", "..", "../tile.png",
               "/dev/null", "/dev/zero", "/dev/urandom", "/proc/self/maps", "res/",
               '["a","b"]', '["13800000000","1234"]', '["a"]', "[",
               '{"a":1}', "[1,2,3]", '["true"]', "[]", "login", "loginByHistory", "register",
               "checkAccountExist", "getSmsCaptcha", "registerBySmsCaptcha", "bindMobile",
               "test", "third_login", "third_switchAccount", "third_quitgame",
               "0123456789abcdef", "%s%n%d", ("x"):rep(4096), ("\xff"):rep(4097),
               ("ab"):rep(32768), "APP_ENTER_BACKGROUND_EVENT", "http://127.0.0.1:1/"}

-- Whether object is an instance of the class table owner (or of one derived from it).
local function isA(object, owner)
    local meta = getmetatable(object)
    for _ = 1, 16 do
        if type(meta) ~= "table" then return false end
        if meta == owner then return true end
        meta = getmetatable(meta)
    end
    return false
end

-- The first pool object of owner's class from slot start on, else whatever that slot holds.
local function findSelf(owner, start)
    for i = 0, POOL - 1 do
        local object = pool[(start + i) % POOL + 1]
        if object ~= nil and isA(object, owner) then return object end
    end
    return pool[start % POOL + 1]
end

local value -- forward: value(depth)
local account -- forward: account(f, args, ok, ...) keeps what the script owes

-- A function value; some raise, yield, collect or make one more call when they run.
local function functionValue(depth)
    local kind = byte() % 9
    if kind == 0 then
        return function() end
    elseif kind == 1 then
        return function() error("raised by a callback") end
    elseif kind == 2 then
        return function() error({}) end
    elseif kind == 3 then
        return function() error() end
    elseif kind == 4 then
        return function() collectgarbage("collect") end
    elseif kind == 5 then
        return function() coroutine.yield(1) end
    elseif kind == 6 then
        return function(...) return ... end
    elseif kind == 7 and #entries > 0 and depth < 2 then
        -- One more call, decided now, made when the callback runs (inside a frame, a
        -- dispatch or an action): its self is the first object of the method's class in
        -- the pool at that moment, so it can remove, stop or free what is being iterated.
        local entry = entries[word() % #entries + 1]
        local start = byte()
        local args, n = {}, byte() % 4
        for i = 1, n do args[i] = value(depth + 1) end
        return function()
            local self = findSelf(entry.owner, start)
            account(entry.f, {self}, pcall(entry.f, self, unpack(args, 1, n)))
        end
    end
    return print
end

local function tableValue(depth)
    local kind = byte() % 7
    if kind == 0 then
        return {}
    elseif kind == 1 then
        return {1, 2, 3}
    elseif kind == 2 then
        local m = {}
        for i = 1, 16 do m[i] = (i % 5 == 1) and 1 or 0 end
        return m
    elseif kind == 3 then
        return {x = value(depth + 1), y = value(depth + 1), width = 1, height = 1}
    elseif kind == 4 then
        return setmetatable({}, {__index = function() error("raised by __index") end})
    elseif kind == 5 then
        local t = {}
        for i = 1, byte() % 20 do t[i] = value(depth + 1) end
        return t
    end
    return _G
end

value = function(depth)
    depth = depth or 0
    local kind = byte() % 16
    if kind == 0 then
        return nil
    elseif kind == 1 then
        return byte() % 2 == 1
    elseif kind == 2 then
        return byte() - 128
    elseif kind == 3 then
        return numbers[byte() % #numbers + 1]
    elseif kind == 4 then
        return ids[byte() % #ids + 1]
    elseif kind == 5 then
        -- Eight bytes as a double: NaNs with payloads, denormals, anything.
        local s = string.char(byte(), byte(), byte(), byte(), byte(), byte(), byte(), byte())
        local hi = s:byte(8) * 2^24 + s:byte(7) * 2^16 + s:byte(6) * 2^8 + s:byte(5)
        local lo = s:byte(4) * 2^24 + s:byte(3) * 2^16 + s:byte(2) * 2^8 + s:byte(1)
        local sign = hi >= 2^31 and -1 or 1
        local exp = math.floor(hi / 2^20) % 2048
        local mant = (hi % 2^20) * 2^32 + lo
        if exp == 2047 then return mant == 0 and sign * math.huge or 0 / 0 end
        if exp == 0 then return sign * mant * 2^-1074 end
        return sign * (1 + mant / 2^52) * 2^(exp - 1023)
    elseif kind == 6 then
        return texts[byte() % #texts + 1]
    elseif kind == 7 then
        local n = byte() % 24
        local chars = {}
        for i = 1, n do chars[i] = string.char(byte()) end
        return table.concat(chars)
    elseif kind == 8 then
        local s = strings[byte() % STRINGS + 1]
        return s
    elseif kind <= 11 then
        return pool[byte() % POOL + 1]
    elseif kind == 12 then
        return tableValue(depth)
    elseif kind == 13 then
        return functionValue(depth)
    elseif kind == 14 and #entries > 0 then
        local entry = entries[word() % #entries + 1]
        return byte() % 2 == 0 and entry.owner or entry.f
    end
    return coroutine.create(function() end)
end

---------------------------------------------------------------------------------------------
-- Calls

local function keep(from, ...)
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        local t = type(v)
        if t == "userdata" or t == "table" then
            walkObject(from, v)
            pool[nextSlot] = v
            nextSlot = nextSlot % POOL + 1
        elseif t == "string" then
            strings[nextString] = v
            nextString = nextString % STRINGS + 1
        end
    end
end

-- Converters made with new (or handed over by tolua.releaseownership) are the script's to
-- delete: the collector never frees them. Those the sequence leaves are deleted at its end,
-- so only a leak of the bindings' own is a finding. Retains and the liquid node's extra
-- reference the script engine gives back itself when the state closes.
local converters = {}

local contract = {}
account = function(f, args, ok, ...)
    if not ok or f == nil then return end
    local rule = contract[f]
    if rule then rule(args[1], ...) end
end

local function learnContract()
    -- tolua.releaseownership hands a converter made with new_local to the script as new
    -- would: the script's to delete.
    local releaseOwnership = path("tolua.releaseownership")
    local classes = {}
    for _, class in ipairs({"Utf8ToGb2312", "Gb2312ToUtf8", "UnicodeToGb2312"}) do
        local new, delete = path(class .. ".new"), path(class .. ".delete")
        if new and delete then
            classes[#classes + 1] = {path(class), delete}
            contract[new] = function(_, object)
                if type(object) == "userdata" then
                    converters[#converters + 1] = {object, delete}
                end
            end
            contract[delete] = function(self)
                for _, c in ipairs(converters) do
                    if c[1] == self then c[1] = nil end
                end
            end
        end
    end
    if releaseOwnership then
        contract[releaseOwnership] = function(object, released)
            for _, c in ipairs(classes) do
                if released == true and isA(object, c[1]) then
                    converters[#converters + 1] = {object, c[2]}
                end
            end
        end
    end
end

-- ZEL_FUZZ_LIST=FILE writes the functions found by the end of the sequence (methods of the
-- objects it made included), one per line, in the order inputs number them.
local function writeList()
    local list = os.getenv("ZEL_FUZZ_LIST")
    if list then
        local out = io.open(list, "w")
        for _, entry in ipairs(entries) do out:write(entry.name, "\n") end
        out:close()
    end
end

local function settle()
    writeList()
    for _, c in ipairs(converters) do
        if c[1] ~= nil then pcall(c[2], c[1]) end
    end
    converters = {}
end

-- A self for a method of owner, from a slot the bytes choose.
local function selfFor(owner)
    return findSelf(owner, byte())
end

local function call()
    if #entries == 0 then return end
    local entry = entries[word() % #entries + 1]
    local args, n = {}, 0
    local form = byte() % 8
    if form <= 2 then         -- object:method(...)
        n = 1
        args[1] = selfFor(entry.owner)
    elseif form <= 4 then     -- Class:static(...)
        n = 1
        args[1] = entry.owner
    elseif form == 5 then     -- any value as self
        n = 1
        args[1] = value()
    end                       -- else Class.f(...) / object.method(...): no self
    local extra = byte() % 8
    for i = n + 1, n + extra do args[i] = value() end
    n = n + extra
    local how = byte()
    local f = entry.f
    local meta = getmetatable(entry.owner)
    if how % 16 == 1 and type(meta) == "table" and meta.__call ~= nil then
        f = entry.owner   -- the class table called, as in Utf8ToGb2312(text)
    end
    if how % 8 == 0 then
        -- Inside a coroutine: bindings must use the state they are called with.
        local co = coroutine.create(function(...) return f(...) end)
        local results = {coroutine.resume(co, unpack(args, 1, n))}
        if coroutine.status(co) ~= "dead" then results[1] = false end
        if trace then print(entry.name .. " (coroutine)", n, results[1], results[2]) end
        account(entry.f, args, unpack(results))
        keep(entry.name, unpack(results, 2))
    else
        local results = {pcall(f, unpack(args, 1, n))}
        if trace then print(entry.name, n, results[1], results[2]) end
        account(entry.f, args, unpack(results))
        keep(entry.name, unpack(results, 2))
    end
end

---------------------------------------------------------------------------------------------
-- The sequence

local scene
local function liquidPart()
    local _, liquid = LiquidParticle:create()
    liquid:createFaucet(40, 40, 100, 200, 0)
    if scene then scene:addChild(liquid) end
    return liquid
end

-- Objects most calls want, made before the bytes take over (each part chosen by a bit).
local function prelude(bits)
    local function try(f, ...)
        local results = {pcall(f, ...)}
        if results[1] then keep("prelude", unpack(results, 2)) end
        return results[1] and results[2] or nil
    end
    if bits % 2 == 1 then
        scene = try(function() return engine.Scene:create() end)
        try(function()
            local loop = engine.MainLoop:getInstance()
            loop:runWithScene(scene)
            return loop
        end)
        try(function()
            local node = engine.Node:create()
            scene:addChild(node)
            node:runAction(engine.Sequence:create(engine.MoveBy:create(0.1, 5, 5),
                engine.CallFunc:create(function() end)))
            return node, engine.Label:create("fuzz", 12), engine.Sprite:create("tile.png")
        end)
    end
    if math.floor(bits / 2) % 2 == 1 then
        try(liquidPart)
    end
    if math.floor(bits / 4) % 2 == 1 then
        try(function()
            local sprite = ens.CbreakSprite:create()
            sprite:init("tile.png")
            if scene then scene:addChild(sprite) end
            sprite:doCrack()
            sprite:generateDelayTimes(0.2)
            local fall = ens.CfallOffAction:create(0.3)
            sprite:runAction(fall)
            return sprite, fall
        end)
    end
    if math.floor(bits / 8) % 2 == 1 then
        try(function()
            return CNetEngine:create(), SdkManager:getInstance(), engine.ui.VideoView:create(),
                engine.Hello:create(), Utf8ToGb2312:new_local("abc"), engine.Widget:create(),
                engine.FileSearch:getInstance()
        end)
    end
end

local ops, frames = 0, 0
local M = {}

function M.start(bytes)
    data, at = bytes, 1
    walkGlobals()
    learnContract()
    prelude(byte())
    return 0
end

function M.step()
    if not more() or ops >= MAX_OPS then
        settle()
        return -1
    end
    ops = ops + 1
    local op = byte() % 16
    if op == 12 then
        local n = math.min(1 + byte() % 3, MAX_FRAMES - frames)
        frames = frames + n
        return n
    elseif op == 13 then
        pool[byte() % POOL + 1] = nil
    elseif op == 14 then
        collectgarbage("collect")
    elseif op == 15 then
        collectgarbage("step")
    else
        call()
    end
    return 0
end

return M
