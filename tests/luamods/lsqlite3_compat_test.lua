-- Scripts written for lsqlite3 0.9.x, from its documented API, run unchanged: the module's
-- functions and constants, aggregates, collations, hooks, tracing, progress, online backup,
-- handles, statement introspection, and the safety rules kept on top.
local T = require "testlib"
local sqlite3 = require "lsqlite3"

local tests = {}

local function db_with(rows)
    local db = sqlite3.open_memory()
    T.eq(db:exec("CREATE TABLE t(name TEXT, score INTEGER)"), sqlite3.OK)
    for _, row in ipairs(rows or {}) do
        local stmt = db:prepare("INSERT INTO t VALUES(?, ?)")
        stmt:bind_values(row[1], row[2])
        T.eq(stmt:step(), sqlite3.DONE)
        stmt:finalize()
    end
    return db
end

function tests.module_functions_and_constants_are_listed_by_pairs()
    local names = {}
    for name, value in pairs(sqlite3) do names[name] = type(value) end
    for _, fn in ipairs({"open", "open_memory", "open_ptr", "backup_init", "complete", "version",
                         "lversion", "temp_directory"}) do
        T.eq(names[fn], "function", fn)
    end
    local constants = {OK = 0, ERROR = 1, BUSY = 5, ROW = 100, DONE = 101, OPEN_CREATE = 4,
                       CREATE_INDEX = 1, CREATE_TABLE = 2, DELETE = 9, INSERT = 18, SELECT = 21,
                       TRANSACTION = 22, UPDATE = 23, ATTACH = 24, FUNCTION = 31, SAVEPOINT = 32}
    for name, value in pairs(constants) do T.eq(sqlite3[name], value, name) end
    T.truthy(sqlite3.lversion():match("^0%.9"), "lversion " .. sqlite3.lversion())
    T.truthy(sqlite3.version():match("^3%."), "version")
end

function tests.temp_directory_is_set_and_read()
    local before = sqlite3.temp_directory()
    T.eq(sqlite3.temp_directory(TEST_TMP), TEST_TMP, "set gives the one in force")
    T.eq(sqlite3.temp_directory(), TEST_TMP, "read back")
    T.raises("zero byte", sqlite3.temp_directory, "a\0b")
    T.eq(sqlite3.temp_directory(""), nil, "empty: back to SQLite's own choice")
    if before then sqlite3.temp_directory(before) end
end

function tests.aggregates_keep_data_per_group()
    local db = db_with({{"a", 1}, {"a", 4}, {"b", 10}})
    local seen_counts = {}
    local ok = db:create_aggregate("total", 1, function(ctx, n)
        ctx:set_aggregate_data((ctx:get_aggregate_data() or 0) + n)
        seen_counts[#seen_counts + 1] = ctx:aggregate_count()
    end, function(ctx)
        ctx:result_number((ctx:get_aggregate_data() or 0) * 10 + ctx:user_data())
    end, 0.5)
    T.eq(ok, true)
    local got = {}
    for name, total in db:urows("SELECT name, total(score) FROM t GROUP BY name ORDER BY name") do
        got[#got + 1] = name .. "=" .. total
    end
    T.same(got, {"a=50.5", "b=100.5"})
    T.same(seen_counts, {1, 2, 1}, "aggregate_count counts the group's rows")
    for v in db:urows("SELECT total(score) FROM t WHERE 0") do T.eq(v, 0.5, "no rows: final still runs") end
    T.truthy(db:create_aggregate("bad", 1, function(ctx) error("step failed") end, function() end))
    T.raises("step failed", function() for _ in db:rows("SELECT bad(score) FROM t") do end end)
    T.raises("not the context of an aggregate", function()
        db:create_function("scalar", 0, function(ctx) ctx:aggregate_count() end)
        for _ in db:rows("SELECT scalar()") do end
    end)
end

function tests.create_function_reports_failure_as_documented()
    local db = sqlite3.open_memory()
    T.eq(db:create_function("f", 0, function(ctx) ctx:result(1) end), true)
    local ok, code, message = db:create_function(string.rep("n", 300), 0, function() end)
    T.eq(ok, false, "a name SQLite refuses")
    T.eq(code, sqlite3.MISUSE)
    T.eq(type(message), "string")
end

function tests.collations_order_by_the_script()
    local db = db_with({{"b", 1}, {"C", 2}, {"a", 3}})
    local reversed = function(a, b) return a < b and 1 or a > b and -1 or 0 end
    T.eq(select("#", db:create_collation("reversed", reversed)), 0, "gives nothing")
    local names = {}
    for name in db:urows("SELECT name FROM t ORDER BY name COLLATE reversed") do names[#names + 1] = name end
    T.same(names, {"b", "a", "C"})
    T.eq(select("#", db:create_collation("reversed", nil)), 0, "removed, giving nothing")
    T.raises("no such collation", function() for _ in db:rows("SELECT name FROM t ORDER BY name COLLATE reversed") do end end)
end

function tests.hooks_see_commits_rollbacks_and_changes()
    local db = db_with()
    local log = {}
    db:update_hook(function(ud, action, database, tbl, rowid)
        log[#log + 1] = table.concat({ud, action, database, tbl, rowid}, ":")
    end, "u")
    db:commit_hook(function(ud) log[#log + 1] = "commit " .. ud end, "c")
    db:rollback_hook(function(ud) log[#log + 1] = "rollback " .. ud end, "r")
    db:exec("INSERT INTO t VALUES('x', 1)")
    db:exec("BEGIN; UPDATE t SET score = 2; ROLLBACK")
    db:exec("DELETE FROM t WHERE score > 0")
    T.same(log, {"u:18:main:t:1", "commit c", "u:23:main:t:1", "rollback r", "u:9:main:t:1", "commit c"})
    -- A true result from the commit hook turns the commit into a rollback.
    db:commit_hook(function() return true end)
    T.eq(db:exec("INSERT INTO t VALUES('y', 1)"), sqlite3.CONSTRAINT)
    db:commit_hook(nil)
    db:update_hook(nil)
    db:rollback_hook(nil)
    T.eq(db:exec("INSERT INTO t VALUES('z', 1)"), sqlite3.OK)
    for n in db:urows("SELECT count(*) FROM t") do T.eq(n, 1, "only the last insert stayed") end
end

function tests.hooks_cannot_use_or_close_their_database()
    local db = db_with({{"a", 1}})
    local errors = {}
    db:update_hook(function()
        local ok, err = pcall(db.exec, db, "DELETE FROM t")
        errors[#errors + 1] = err
        ok, err = pcall(db.close, db)
        errors[#errors + 1] = err
    end)
    T.eq(db:exec("UPDATE t SET score = 5"), sqlite3.OK)
    T.truthy(errors[1]:find("inside its own hook", 1, true), errors[1])
    T.truthy(errors[2]:find("inside its own hook", 1, true), errors[2])
    T.eq(db:isopen(), true)
end

function tests.trace_and_progress_handler()
    local db = db_with()
    local traced = {}
    db:trace(function(ud, sql) traced[#traced + 1] = ud .. sql end, "> ")
    local stmt = db:prepare("INSERT INTO t VALUES(?, 'secret')")
    stmt:bind_values("password")
    stmt:step()
    stmt:finalize()
    db:trace(nil)
    db:exec("SELECT 1")
    T.same(traced, {"> INSERT INTO t VALUES(?, 'secret')"}, "the text as written, not the bound values")
    local calls = 0
    db:progress_handler(10, function(ud) calls = calls + 1 return calls > ud end, 3)
    local rc = db:exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c")
    T.eq(rc, sqlite3.INTERRUPT, "a true result interrupts")
    T.eq(calls, 4)
    -- Each way of removing the handler: a count below 1, no function, no arguments at all.
    local removals = {
        {"count 0", function() db:progress_handler(0) end},
        {"count 0 with a function", function() db:progress_handler(0, function() return true end) end},
        {"no function", function() db:progress_handler(1, nil) end},
        {"no arguments", function() db:progress_handler() end},
    }
    for _, removal in ipairs(removals) do
        db:progress_handler(1, function() return true end)
        T.eq(db:exec("SELECT count(*) FROM t"), sqlite3.INTERRUPT, removal[1] .. ": set")
        removal[2]()
        T.eq(db:exec("SELECT count(*) FROM t"), sqlite3.OK, removal[1] .. ": removed")
    end
end

function tests.online_backup_copies_a_database()
    local source = db_with({{"a", 1}, {"b", 2}})
    local target = sqlite3.open_memory()
    local bk = sqlite3.backup_init(target, "main", source, "main")
    T.truthy(bk, "backup object")
    T.eq(bk:step(1), sqlite3.OK, "one page of several")
    T.truthy(bk:pagecount() >= 2)
    T.truthy(bk:remaining() < bk:pagecount())
    T.eq(bk:step(-1), sqlite3.DONE)
    T.eq(bk:remaining(), 0)
    T.eq(bk:finish(), sqlite3.OK)
    T.raises("finished sqlite backup", bk.step, bk, 1)
    for n in target:urows("SELECT count(*) FROM t") do T.eq(n, 2) end
    local none, code = sqlite3.backup_init(target, "main", target, "main")
    T.eq(none, nil, "a database cannot back up into itself")
    T.eq(type(code), "number")
    -- A closed source stops the backup without touching the freed connection.
    local again = sqlite3.backup_init(sqlite3.open_memory(), "main", source, "main")
    source:close()
    T.eq(again:step(-1), sqlite3.MISUSE)
    again:finish()
end

function tests.handles_and_file_names()
    local path = TEST_TMP .. "/compat.db"
    local db = sqlite3.open(path)
    local ptr = db:get_ptr()
    T.eq(type(ptr), "userdata")
    T.eq(db:db_filename("main"), path)
    T.eq(db:db_filename("nosuch"), nil)
    db:close()
    local stranger, code = sqlite3.open_ptr(ptr)
    T.eq(stranger, nil, "a closed database's handle is refused")
    T.eq(code, sqlite3.MISUSE)
    local light = sqlite3.open_memory()
    local ok, message = light:load_extension("x.so")
    T.eq(ok, false, "load_extension gives false")
    T.truthy(type(message) == "string" and message:find("extensions are not loaded", 1, true), tostring(message))
    T.eq(light:isopen(), true)
end

function tests.open_ptr_borrows_the_connection()
    local db = db_with({{"a", 1}})
    local borrowed = sqlite3.open_ptr(db:get_ptr())
    T.truthy(borrowed ~= nil and borrowed ~= db, "a database object of its own")
    T.eq(borrowed:get_ptr(), db:get_ptr(), "on the same connection")
    T.eq(borrowed:exec("INSERT INTO t VALUES('b', 2)"), sqlite3.OK)
    for n in db:urows("SELECT count(*) FROM t") do T.eq(n, 2, "the owner sees the borrower's rows") end
    local stmt = borrowed:prepare("SELECT count(*) FROM t")
    T.eq(borrowed:close(), sqlite3.OK, "closing a borrower")
    T.eq(borrowed:isopen(), false)
    T.raises("closed sqlite database", borrowed.exec, borrowed, "SELECT 1")
    T.eq(db:isopen(), true, "leaves the connection open")
    T.eq(db:exec("INSERT INTO t VALUES('c', 3)"), sqlite3.OK)
    T.eq(stmt:step(), sqlite3.ROW, "statements of the connection go on")
    T.eq(stmt:get_value(0), 3)
    stmt:finalize()

    -- The owner closing leaves every borrower closed, not holding a freed handle.
    local second = sqlite3.open_ptr(db:get_ptr())
    local its = second:prepare("SELECT 1")
    local again = sqlite3.open_ptr(second:get_ptr())
    T.truthy(again ~= nil and again ~= second, "a borrower's handle borrows again")
    T.eq(db:close(), sqlite3.OK)
    for _, b in ipairs({second, again}) do
        T.eq(b:isopen(), false)
        T.raises("closed sqlite database", b.exec, b, "SELECT 1")
        T.raises("closed sqlite database", b.get_ptr, b)
        T.raises("closed sqlite database", b.close, b)
    end
    T.eq(its:isopen(), false, "its statements were finalized with the connection")
    T.raises("closed sqlite", its.step, its)
end

function tests.statements_keep_the_older_method_names()
    local db = db_with({{"a", 1}})
    local stmt = db:prepare("SELECT name, score FROM t")
    T.eq(stmt:step(), sqlite3.ROW)
    local aliases = {
        {"idata", "get_values"}, {"inames", "get_names"}, {"itypes", "get_types"},
        {"data", "get_named_values"}, {"type", "get_named_types"},
    }
    for _, pair in ipairs(aliases) do
        T.eq(type(stmt[pair[1]]), "function", pair[1])
        T.same(stmt[pair[1]](stmt), stmt[pair[2]](stmt), pair[1] .. " is " .. pair[2])
    end
    T.same(stmt:idata(), {"a", 1})
    T.same(stmt:inames(), {"name", "score"})
    T.same(stmt:itypes(), {"TEXT", "INTEGER"})
    T.same(stmt:data(), {name = "a", score = 1})
    T.same(stmt:type(), {name = "TEXT", score = "INTEGER"})
    stmt:finalize()
end

function tests.statements_introspection_rows_and_close_vm()
    local db = db_with({{"a", 1}, {"b", 2}})
    local stmt = db:prepare("SELECT name, score, score * 2 AS twice FROM t ORDER BY name")
    T.same({stmt:get_utypes()}, {"TEXT", "INTEGER"}, "declared types; the expression has none")
    T.same(stmt:get_named_types(), {name = "TEXT", score = "INTEGER"})
    T.same({stmt:get_unames()}, {"name", "score", "twice"})
    local iter, vm = db:rows("SELECT name FROM t ORDER BY name")
    T.eq(type(iter), "function")
    T.eq(tostring(vm):match("^sqlite virtual machine"), "sqlite virtual machine", "rows gives the iterator and its statement")
    T.same(iter(vm), {"a"})
    T.eq(db:close_vm(true), 1, "only the loop's own statement")
    T.eq(iter(vm), nil, "the loop ends once its statement is finalized")
    T.eq(stmt:isopen(), true)
    T.eq(db:close_vm(), 1, "then every other one")
    T.eq(stmt:isopen(), false)
    T.eq(db:close(), sqlite3.OK, "nothing left open")
end

function tests.closing_inside_a_callback_is_still_refused()
    local db = db_with({{"a", 1}})
    db:create_aggregate("closer", 1, function() db:close_vm() end, function() end)
    T.raises("busy running a statement", function() for _ in db:rows("SELECT closer(score) FROM t") do end end)
    db:create_collation("closing", function() db:close() return 0 end)
    db:exec("INSERT INTO t VALUES('b', 2)")
    for _ in db:rows("SELECT name FROM t ORDER BY name COLLATE closing") do end
    T.eq(db:isopen(), true, "the collation's close was refused")
end

return tests
