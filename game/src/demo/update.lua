-- The hot update: asks the update server what is new, takes the manifest only with the
-- publisher's signature over its bytes and never to an older version unless it is signed as a
-- rollback, downloads it with a progress line, checks every file's size and SHA-256, and only
-- then installs it into the writable upd/ and upd_res/ folders, which the next launch searches
-- first. A failure leaves the installed version as it was.
local log = require "demo.log"
local lfs = require "lfs"

local VERSION = require "demo.version"

local M = {}

local finished = false
local writable = engine.FileSearch:getInstance():getWritablePath()
local STAGING = writable .. "upd.staging"
local READY = writable .. "upd.ready"
local INSTALLED = {"upd", "upd_res"}

-- Where a manifest name goes below an install folder: lib/... into upd/, res/... into upd_res/.
local function placeOf(name)
    if type(name) ~= "string" or name:find("%.%.") or not name:find("^[%w_%-%./]+$")
        or name:find("//") or name:find("/$") then
        return nil
    end
    if name:find("^lib/[^/]") then return "upd/" .. name end
    local res = name:match("^res/(.+)$")
    if res then return "upd_res/" .. res end
    return nil
end

local function isDir(path)
    return lfs.attributes(path, "mode") == "directory"
end

local function removeTree(path)
    if isDir(path) then
        for entry in lfs.dir(path) do
            if entry ~= "." and entry ~= ".." then removeTree(path .. "/" .. entry) end
        end
        lfs.rmdir(path)
    elseif lfs.attributes(path, "mode") then
        os.remove(path)
    end
end

local function makeParents(path)
    local at = 1
    while true do
        local slash = path:find("/", at + 1, true)
        if not slash then return end
        local dir = path:sub(1, slash - 1)
        if dir ~= "" and not isDir(dir) then lfs.mkdir(dir) end
        at = slash
    end
end

-- Moves a complete update from READY into place: the old folders step aside, the new ones
-- take their names, then the old ones go. Run again after an interruption, it finishes.
-- False with a reason when a folder cannot be moved (the old one is put back).
local function applyReady()
    for _, folder in ipairs(INSTALLED) do
        local new, live, old = READY .. "/" .. folder, writable .. folder, writable .. folder .. ".old"
        if isDir(new) then
            removeTree(old)
            if isDir(live) and not os.rename(live, old) then
                return false, "cannot move " .. live .. " aside"
            end
            local moved, err = os.rename(new, live)
            if not moved then
                os.rename(old, live)
                return false, err
            end
        end
        removeTree(old)
    end
    removeTree(READY)
    return true
end

local function finish(text, ...)
    log.say("update", text, ...)
    removeTree(STAGING)
    finished = true
end

local function sameAsInstalled(files)
    for _, file in ipairs(files) do
        if Crypto:SHA256BigFile(writable .. placeOf(file.name)) ~= file.sha256 then return false end
    end
    return true
end

local function install(version)
    -- The rename of the whole staging folder is the commit: before it nothing counts.
    removeTree(READY)
    local committed, err = os.rename(STAGING, READY)
    if not committed then
        finish("cannot commit the update (%s); version %d stays", tostring(err), VERSION)
        return
    end
    local applied, reason = applyReady()
    if not applied then
        finish("version %s is ready but not in place yet (%s); the next launch retries",
               version, tostring(reason))
        return
    end
    finish("version %s installed; the next launch runs it", version)
end

-- Downloads the files one after the other into the staging folder, checking each.
local function download(server, manifest)
    removeTree(STAGING)
    for _, folder in ipairs(INSTALLED) do makeParents(STAGING .. "/" .. folder .. "/x") end
    local index = 0
    local current
    local function nextFile()
        index = index + 1
        local file = manifest.files[index]
        if not file then
            install(manifest.version)
            return
        end
        local target = STAGING .. "/" .. placeOf(file.name)
        makeParents(target)
        local shown = -1
        current = engine.Http:request{
            url = server .. "/files/" .. file.name,
            file = target,
            -- at least 64 KiB/s, or the server is too slow to wait for
            timeout = 3 + file.size / 65536,
            onProgress = function(done, total)
                local percent = math.floor(100 * done / math.max(total, file.size, 1))
                if percent >= shown + 25 or (percent == 100 and shown < 100) then
                    shown = percent
                    log.say("update", "%s: %d %% of %d bytes", file.name, percent, file.size)
                end
            end,
            onDone = function(status, path)
                current = nil
                if status ~= 200 then
                    finish("download of %s failed (%s: %s); version %d stays", file.name,
                           tostring(status), path, VERSION)
                    return
                end
                local size = lfs.attributes(path, "size")
                local sha256 = Crypto:SHA256BigFile(path)
                -- MD5 stays for older tools that write only it; SHA-256 is what counts.
                local md5 = file.md5 and Crypto:MD5BigFile(path)
                if size ~= file.size or sha256 ~= file.sha256 or md5 ~= file.md5 then
                    finish("%s does not check out (%s bytes, SHA-256 %s); version %d stays",
                           file.name, tostring(size), tostring(sha256), VERSION)
                    return
                end
                log.say("update", "%s verified (SHA-256 %s)", file.name, sha256)
                nextFile()
            end,
        }
    end
    -- A phone that loses its network mid-download stops waiting for it.
    local watch
    watch = engine.Scheduler:schedule(function()
        if finished then
            engine.Scheduler:unschedule(watch)
        elseif current and engine.Network:getStatus() == "none" then
            engine.Scheduler:unschedule(watch)
            current:cancel()
        end
    end, 0)
    nextFile()
end

local function isHex(text, digits)
    return type(text) == "string" and #text == digits and not text:find("[^%x]")
end

-- A manifest whose signature checked out: what it offers, and whether that may be installed.
local function check(server, body)
    local ok, manifest = pcall(require("cjson").decode, body)
    local version = ok and type(manifest) == "table" and tonumber(manifest.version)
    if not version or version ~= math.floor(version) or version < 0 or version == math.huge
        or type(manifest.files) ~= "table" then
        finish("the manifest is not readable; version %d stays", VERSION)
        return
    end
    for _, file in ipairs(manifest.files) do
        if type(file) ~= "table" or not placeOf(file.name) or type(file.size) ~= "number"
            or not isHex(file.sha256, 64) or (file.md5 ~= nil and not isHex(file.md5, 32)) then
            finish("the manifest lists a bad file %s; version %d stays",
                   tostring(type(file) == "table" and file.name), VERSION)
            return
        end
        file.sha256 = file.sha256:lower()  -- the digests are written in lower case
        file.md5 = file.md5 and file.md5:lower()
    end
    local rollback = manifest.rollback == true
    log.say("update", "server offers version %s with %d files%s", manifest.version,
            #manifest.files, rollback and " (a rollback)" or "")
    -- Only a manifest signed as a rollback takes the game back: an old signed manifest
    -- replayed must not bring back a version known to be bad.
    if version < VERSION and not rollback then
        finish("version %s is older than version %d and not signed as a rollback: refused; "
               .. "version %d stays", manifest.version, VERSION, VERSION)
        return
    end
    if version == VERSION then
        if sameAsInstalled(manifest.files) then
            finish("version %d is up to date", VERSION)
            return
        end
        if not rollback then
            finish("version %d again with other files, not signed as a rollback: refused "
                   .. "(an older manifest replayed?); version %d stays", VERSION, VERSION)
            return
        end
    end
    download(server, manifest)
end

-- The manifest counts only with the publisher's signature over exactly its bytes, checked
-- before anything is read from it or fetched.
local function verify(server, body)
    engine.Http:request{
        url = server .. "/manifest.json.sig",
        timeout = 5,
        onDone = function(code, signature)
            if code ~= 200 then
                finish("no signature for the manifest (%s: %s); version %d stays",
                       tostring(code), (tostring(signature):sub(1, 80):gsub("%s+$", "")), VERSION)
                return
            end
            local valid, why = Crypto:verifyUpdateManifest(body, signature)
            if not valid then
                finish("the manifest's signature does not check out (%s); version %d stays",
                       why, VERSION)
                return
            end
            log.say("update", "manifest signature verified")
            check(server, body)
        end,
    }
end

local function fetchManifest(server)
    engine.Http:request{
        url = server .. "/manifest.json",
        timeout = 5,
        onDone = function(code, body)
            if code ~= 200 then
                finish("no manifest (%s: %s); version %d stays", tostring(code), body, VERSION)
                return
            end
            verify(server, body)
        end,
    }
end

function M.start()
    if isDir(READY) then
        local applied, reason = applyReady()
        log.say("update", applied and "finished installing an interrupted update"
                or ("an interrupted update is still not in place: " .. tostring(reason)))
    end
    log.say("update", "script version %d; note: %s", VERSION,
            (engine.FileSearch:getInstance():getStringFromFile("update_note.txt"):gsub("%s+$", "")))
    local address = os.getenv("ZEL_UPDATE_SERVER")
    local status = engine.Network:getStatus()
    log.say("update", "network: %s", status)
    if not address or address == "" then
        finish("no update server")
        return
    end
    if status == "none" then
        finish("offline: no update check; version %d stays", VERSION)
        return
    end
    local server = "http://" .. address
    engine.Network:isReachable(address, function(ok)
        if not ok then
            finish("the update server at %s is not reachable; version %d stays", address, VERSION)
            return
        end
        log.say("update", "update server %s reachable", address)
        fetchManifest(server)
    end)
end

-- Whether the update has ended, one way or the other.
function M.finished()
    return finished
end

return M
