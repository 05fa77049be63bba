-- Progress kept in an SQLite file in the writable directory, across runs.
local log = require "demo.log"

local M = {}

function M.record()
    local sqlite3 = require "lsqlite3"
    local path = engine.FileSearch:getInstance():getWritablePath() .. "demo-progress.db"
    local db = sqlite3.open(path)
    if not db then
        log.say("progress", "cannot open %s", path)
        return
    end
    db:exec("CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, finished_at INTEGER, note TEXT)")
    local insert = db:prepare("INSERT INTO runs (finished_at, note) VALUES (:at, :note)")
    insert:bind_names({at = os.time(), note = "demo run"})
    insert:step()
    insert:finalize()
    local count = 0
    for row in db:nrows("SELECT COUNT(*) AS n FROM runs") do
        count = row.n
    end
    db:close()
    log.say("progress", "runs recorded in %s: %d", path, count)
end

return M
