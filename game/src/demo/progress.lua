-- Progress kept in an SQLite file in the writable directory, across runs. A full or
-- read-only disk costs the record, never the rest of the demo: each failure is told and the
-- demo goes on.
local log = require "demo.log"

local M = {}

local function tell(what, path, code, message)
    log.say("progress", "%s failed for %s: %s (code %s)", what, path, tostring(message),
            tostring(code))
end

-- The steps after open; false with the failed step's name, code and message on failure.
local function store(db, sqlite3)
    local code = db:exec("CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, finished_at INTEGER, note TEXT)")
    if code ~= sqlite3.OK then
        return false, "create table", code, db:errmsg()
    end
    local insert, icode, imessage = db:prepare("INSERT INTO runs (finished_at, note) VALUES (:at, :note)")
    if not insert then
        return false, "prepare insert", icode, imessage
    end
    insert:bind_names({at = os.time(), note = "demo run"})
    local stepped = insert:step()
    insert:finalize()
    if stepped ~= sqlite3.DONE then
        return false, "insert", stepped, db:errmsg()
    end
    local counted, count = pcall(function()
        for row in db:nrows("SELECT COUNT(*) AS n FROM runs") do
            return row.n
        end
    end)
    if not counted then
        return false, "count", db:errcode(), count
    end
    return true, count or 0
end

function M.record()
    local sqlite3 = require "lsqlite3"
    local path = engine.FileSearch:getInstance():getWritablePath() .. "demo-progress.db"
    local db, code, message = sqlite3.open(path)
    if not db then
        tell("open", path, code, message)
        return
    end
    local ok, a, b, c = store(db, sqlite3)
    db:close()
    if ok then
        log.say("progress", "runs recorded in %s: %d", path, a)
    else
        tell(a, path, b, c)
    end
end

return M
