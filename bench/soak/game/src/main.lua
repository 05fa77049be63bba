-- Soak: frames with service calls every 10 frames, SQLite every 100, HTTP every 250 and a
-- ping/pong with the game server, reporting every 1000 frames what the counting hook the
-- bench preloads knows: our code's live native bytes and blocks, the JNI global references
-- it holds and the Java heap after forced collections, with the Lua heap beside them.
-- ZEL_SOAK_FRAMES, ZEL_SOAK_IDLE, ZEL_SOAK_PARTS and ZEL_SOAK_PLANT steer it.
local ffi = require "ffi"
require "pack"
ffi.cdef [[
long long zel_soak_native_bytes(void);
long long zel_soak_native_blocks(void);
long long zel_soak_java_refs(void);
long long zel_soak_java_heap(void);
void* zel_soak_jni_env(void);
int zel_soak_active(void);
void zel_soak_mark(void);
int zel_soak_report_new(const char* path);
void* malloc(size_t size);
]]

-- Without the hook (a plain zel-run of this game) every figure reads -1.
local hooked = pcall(function() return ffi.C.zel_soak_active end) and ffi.C.zel_soak_active() == 1
local function hookFigure(name)
    if not hooked then return -1 end
    return tonumber(ffi.C[name]())
end

local frames = tonumber(os.getenv("ZEL_SOAK_FRAMES")) or 300000
local quiet = os.getenv("ZEL_SOAK_IDLE") == "1"  -- frames only: the host's own floor
-- Which kinds of work run (all by default): "services", "sqlite", "network", "http",
-- "effects".
local parts = os.getenv("ZEL_SOAK_PARTS") or "services,sqlite,network,http,effects"
local function runs(part)
    return not quiet and parts:find(part, 1, true) ~= nil
end

-- Planted leaks the bench must see: 1 kB of native memory per 1000 frames (128 bytes every
-- 125 frames) or one JNI global reference per 100 frames, made through the FFI from a
-- scheduled function, so the hook finds our frame loop below them as it would for a binding.
local plant = os.getenv("ZEL_SOAK_PLANT") or ""
local planted = {}
local function plantNative(frame)
    if frame % 125 == 0 then planted[#planted + 1] = ffi.C.malloc(128) end
end
local jni
local function plantJavaRef(frame)
    if frame % 100 ~= 0 then return end
    if not jni then
        local env = ffi.cast("void**", ffi.C.zel_soak_jni_env())
        local functions = ffi.cast("void**", env[0])
        -- Slots of the JNI function table: FindClass 6, NewGlobalRef 21, DeleteLocalRef 23.
        jni = {
            env = env,
            findClass = ffi.cast("void* (*)(void*, const char*)", functions[6]),
            newGlobalRef = ffi.cast("void* (*)(void*, void*)", functions[21]),
            deleteLocalRef = ffi.cast("void (*)(void*, void*)", functions[23]),
        }
    end
    local class = jni.findClass(jni.env, "java/lang/Object")
    planted[#planted + 1] = jni.newGlobalRef(jni.env, class)
    jni.deleteLocalRef(jni.env, class)
end
-- Interpreted, so the stack below the FFI call can be walked (compiled traces have no
-- unwind tables).
jit.off(plantNative)
jit.off(plantJavaRef)
local planter = ({native = plantNative, ["java-ref"] = plantJavaRef})[plant]
if plant ~= "" and not planter then
    print("[soak] unknown ZEL_SOAK_PLANT: " .. plant)
    engine.quit(2)
end
local function plantFrame()
    planter(engine.MainLoop:getInstance():getFrameCount())
end
jit.off(plantFrame)
if planter and hooked then engine.Scheduler:schedule(plantFrame, 0) end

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

-- HTTP to the update server at frames 250, 500 and 750 of every thousand; a request that is still out when the next one
-- is due is cancelled, so both endings run.
local updateServer = os.getenv("ZEL_UPDATE_SERVER")
local answers, httpOut = 0, nil
local function fetchOnce()
    if httpOut then httpOut:cancel() end
    httpOut = engine.Http:request{
        url = "http://" .. updateServer .. "/manifest.json",
        timeout = 5,
        onDone = function() answers = answers + 1; httpOut = nil end,
    }
end

-- The effects, each made, run for a while and taken off the scene in turn: water from a
-- faucet, a picture that cracks and falls, a video view with comments.
local scene = engine.Scene:create()
loop:runWithScene(scene)
local res = os.getenv("ZEL_SOAK_DEMO_RES") or "res"
local effect
local effects = {
    function()
        local node, liquid = LiquidParticle:create()
        liquid:createFaucet(20, 60, 0, 100, 900)
        liquid:setStepLockForIndex(1, true)
        scene:addChild(node, 1)
        node:release()
        return node
    end,
    function()
        local glass = ens.CbreakSprite:create()
        glass:init(res .. "/glass.png")
        scene:addChild(glass, 1)
        glass:doCrack()
        glass:generateDelayTimes(0.5)
        glass:runAction(ens.CfallOffAction:create(1.0))
        return glass
    end,
    function()
        local video = engine.ui.VideoView:create()
        video:setContentSize(200, 100)
        video:addVideoEventListener(function() end)
        video:addChatEventListener(function() end)
        scene:addChild(video, 1)
        video:play("demo://intro.mp4")
        video:addDanmaku("soak", 20)
        return video
    end,
}
-- Each effect lives 200 frames of every 1000 (from frame 100, 300 and 500 of each thousand),
-- so none is on the scene when the figures are read.
local function stepEffects(frame)
    local phase = frame % 1000
    if phase % 200 ~= 100 or phase > 700 then return end
    if effect then effect:removeFromParent() end
    effect = phase < 700 and effects[(phase - 100) / 200 + 1]() or nil
end

-- Work runs from frame 50 to 899 of every thousand: what it leaves in flight (answers from
-- Java threads, an HTTP transfer) has ended by the sample at the thousand.
local kBusyFrom, kBusyUntil = 50, 900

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
    function() sdk:callfunc(1101) end,
    function() sdk:callfunc(1104, "soak-alias") end,
    function() sdk:callfunc(1105, "soak-alias") end,
    function() sdk:callfunc(1108, "soak-task", "soak-message", 90001) end,
    function() sdk:callfunc(1402, "", "soak-room", 7) end,
    function() sdk:callfunc(1409, 120) end,
    function() sdk:callfunc(1403) end,
    function() sdk:invoke("third_login", "[true]") end,
}
-- Twenty rounds, one every 10 frames.
-- The rounds start again at every thousand, so every period makes the same calls.
local function callServices(phase)
    rounds[((phase - kBusyFrom) / 10) % #rounds + 1]()
    calls = calls + 1
end

local sites = os.getenv("ZEL_SOAK_SITES")
local warmUp = tonumber(os.getenv("ZEL_SOAK_WARMUP")) or math.floor(frames / 5)

engine.Scheduler:schedule(function()
    local frame = loop:getFrameCount()
    local phase = frame % 1000
    if phase >= kBusyFrom and phase < kBusyUntil then
        if runs("services") and phase % 10 == 0 then callServices(phase) end
        if runs("sqlite") and phase % 100 == 0 then touchDatabase(frame) end
        if runs("http") and updateServer and phase % 250 == 0 then fetchOnce() end
    end
    if runs("effects") then stepEffects(frame) end
    if net and phase % 25 == 12 and net:isConnected() then
        local bytes = packet(1000, "ping " .. frame)
        net:Send(bytes, #bytes)
    end
    if frame % 1000 == 0 then
        -- Compiled traces pile up until LuaJIT's own limit: not data, so dropped first.
        jit.flush()
        collectgarbage()
        collectgarbage()
        print(string.format("[soak] frame %d native %d blocks %d jrefs %d jheap %d lua %d "
                            .. "calls %d results %d pongs %d answers %d", frame,
                            hookFigure("zel_soak_native_bytes"),
                            hookFigure("zel_soak_native_blocks"),
                            hookFigure("zel_soak_java_refs"), hookFigure("zel_soak_java_heap"),
                            math.floor(collectgarbage("count") * 1024), calls, results, pongs,
                            answers))
    end
    -- The blocks made after the warm-up that are still live at the end, by where they were
    -- asked for, when the bench names a file for them.
    if hooked and sites and frame == warmUp then ffi.C.zel_soak_mark() end
    if hooked and sites and frame >= frames then ffi.C.zel_soak_report_new(sites) end
    if frame >= frames then
        db:close()
        if net then net:Stop() end
        engine.quit(0)
    end
end, 0)
