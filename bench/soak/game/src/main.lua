-- Soak: frames with service calls every 10 frames, SQLite every 100 and a ping/pong with the
-- game server, reporting the process's native heap in use (malloc), its Lua heap and its
-- resident memory every 1000 frames. ZEL_SOAK_FRAMES, ZEL_SOAK_IDLE and ZEL_SOAK_PARTS steer it.
local ffi = require "ffi"
require "pack"
ffi.cdef [[
struct zel_mallinfo2 { size_t arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks,
                       uordblks, fordblks, keepcost; };
struct zel_mallinfo2 mallinfo2(void);
int malloc_trim(size_t pad);
]]

local frames = tonumber(os.getenv("ZEL_SOAK_FRAMES")) or 300000
local quiet = os.getenv("ZEL_SOAK_IDLE") == "1"  -- frames only: the host's own floor
-- Which kinds of work run (all by default): "services", "sqlite", "network".
local parts = os.getenv("ZEL_SOAK_PARTS") or "services,sqlite,network"
local function runs(part)
    return not quiet and parts:find(part, 1, true) ~= nil
end

local function heapInUse()
    local info = ffi.C.mallinfo2()
    return tonumber(info.uordblks) + tonumber(info.hblkhd)
end

-- The process's resident memory (Java heap included), from /proc.
local function residentBytes()
    local statm = io.open("/proc/self/statm")
    if not statm then return 0 end
    local _, resident = statm:read("*n", "*n")
    statm:close()
    return (resident or 0) * 4096
end

local loop = engine.MainLoop:getInstance()
local sdk = SdkManager:getInstance()
local results = 0
sdk:registerScriptHandler(function() results = results + 1 end, SdkManager.TYPE_RESULT)
sdk:registerScriptHandler(function() results = results + 1 end, SdkManager.TYPE_AMAP_RESULT)
if runs("services") then
    sdk:invoke("register", '["soak","soak-pass"]')
    sdk:callfunc(1412, "soak-app")
end

local sqlite3 = require "lsqlite3"
local db = sqlite3.open(engine.FileSearch:getInstance():getWritablePath() .. "soak.db")
db:exec("CREATE TABLE IF NOT EXISTS ticks (id INTEGER PRIMARY KEY, frame INTEGER, note TEXT)")
local function touchDatabase(frame)
    local insert = db:prepare("INSERT INTO ticks (frame, note) VALUES (?, ?)")
    insert:bind_values(frame, "tick")
    insert:step()
    insert:finalize()
    for _ in db:nrows("SELECT COUNT(*) AS n FROM ticks") do end
    db:exec("DELETE FROM ticks WHERE frame < " .. (frame - 1000))
end

-- Ping/pong with the game server when one is given: a 12-byte little-endian header (type,
-- whole length, a pass-through value) then the text.
local net, pongs = nil, 0
local address = os.getenv("ZEL_GAME_SERVER")
local host, port = (address or ""):match("^(.+):(%d+)$")
local function packet(kind, text)
    local header = string.pack("<III", kind, 12 + #text, 0)
    return header .. text
end
if host and runs("network") then
    net = CNetEngine:create()
    net:registerScriptHandler(function() end, CNetEngine.TYPE_ONCONNECT)
    net:registerScriptHandler(function() pongs = pongs + 1 end, CNetEngine.TYPE_ONMESSAGE)
    net:Start(host, tonumber(port), 5)
end

-- Both ways in: invoke rows and callfunc ids, with results coming back from Java threads.
local calls = 0
local rounds = {
    function() sdk:invoke("login", '["soak","soak-pass"]') end,
    function() sdk:callfunc(1106) end,
    function() sdk:callfunc(1305) end,
    function() sdk:invoke("checkAccountExist", '["soak"]') end,
    function() sdk:callfunc(101, "soak", "soak-pass") end,
    function() sdk:callfunc(104, "soak-event", "a", "b") end,
    function() sdk:callfunc(1301) end,
    function() sdk:callfunc(1306, 39.9, 116.4, 12, 0, 0) end,
    function() sdk:callfunc(1313, "soak toast") end,
    function() sdk:callfunc(1401) end,
    function() sdk:callfunc(1404, true) end,
    function() sdk:callfunc(1411) end,
}
local function callServices(frame)
    rounds[(frame / 10) % #rounds + 1]()
    calls = calls + 1
end

engine.Scheduler:schedule(function()
    local frame = loop:getFrameCount()
    if runs("services") and frame % 10 == 0 then callServices(frame) end
    if runs("sqlite") and frame % 100 == 0 then touchDatabase(frame) end
    if net and frame % 30 == 0 and net:isConnected() then
        local bytes = packet(1000, "ping " .. frame)
        net:Send(bytes, #bytes)
    end
    if frame % 1000 == 0 then
        -- Compiled traces pile up until LuaJIT's own limit: not data, so dropped first.
        jit.flush()
        collectgarbage()
        ffi.C.malloc_trim(0)
        print(string.format("[soak] frame %d heap %d lua %d rss %d calls %d results %d pongs %d",
                            frame, heapInUse(), math.floor(collectgarbage("count") * 1024),
                            residentBytes(), calls, results, pongs))
    end
    if frame >= frames then
        db:close()
        if net then net:Stop() end
        engine.quit(0)
    end
end, 0)
