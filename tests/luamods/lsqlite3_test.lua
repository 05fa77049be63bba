-- "lsqlite3": the SQLite binding.
local T = require "testlib"
local sqlite3 = require "lsqlite3"

local tests = {}

local function memory_db(schema)
    local db = sqlite3.open_memory()
    if schema then T.eq(db:exec(schema), sqlite3.OK, "schema") end
    return db
end

-- Each case: a query, and the value of its first row's first column.
local function expect_values(db, cases)
    for _, case in ipairs(cases) do
        local stmt = db:prepare(case[1])
        T.eq(stmt:step(), sqlite3.ROW, case[1])
        T.eq(stmt:get_value(0), case[2], case[1])
        stmt:finalize()
    end
end

function tests.module_is_a_global_with_sqlite_constants()
    T.eq(sqlite3, _G.sqlite3, "global")
    local expected = {OK = 0, ERROR = 1, BUSY = 5, CONSTRAINT = 19, MISUSE = 21, ROW = 100,
                      DONE = 101, INTEGER = 1, FLOAT = 2, TEXT = 3, BLOB = 4, NULL = 5,
                      OPEN_READONLY = 1, OPEN_READWRITE = 2, OPEN_CREATE = 4, OPEN_URI = 64,
                      OPEN_MEMORY = 128, OPEN_NOMUTEX = 0x8000, OPEN_FULLMUTEX = 0x10000,
                      OPEN_SHAREDCACHE = 0x20000, OPEN_PRIVATECACHE = 0x40000, NOTADB = 26}
    for name, value in pairs(expected) do T.eq(sqlite3[name], value, name) end
    local listed = {}
    for name in pairs(sqlite3) do listed[name] = true end
    for name in pairs(expected) do T.truthy(listed[name], "pairs lists " .. name) end
    T.truthy(listed.open and listed.version, "pairs lists the functions")
    T.truthy(sqlite3.version():match("^3%."), "version " .. sqlite3.version())
    T.eq(sqlite3.complete("SELECT 1;"), true)
    T.eq(sqlite3.complete("SELECT 1"), false)
end

-- A game save written through prepare/bind_names/step and read back after reopening.
function tests.game_save_round_trip()
    local path = TEST_TMP .. "/save.db"
    local db = sqlite3.open(path)
    T.eq(db:exec([[CREATE TABLE saves(slot INTEGER PRIMARY KEY, name TEXT NOT NULL,
                   level INTEGER, gold REAL, data BLOB, done BOOLEAN)]]), sqlite3.OK)
    local stmt = db:prepare("INSERT INTO saves VALUES(:slot, $name, :level, :gold, :data, :done)")
    local saves = {
        {slot = 1, name = "Ayla", level = 12, gold = 10.5, data = "\0\1\2\255", done = true},
        {slot = 2, name = "Bo", level = 3, gold = 0, data = "", done = false},
    }
    for _, save in ipairs(saves) do
        T.eq(stmt:bind_names(save), sqlite3.OK, "bind")
        T.eq(stmt:step(), sqlite3.DONE, "step")
        T.eq(stmt:reset(), sqlite3.OK, "reset")
    end
    T.eq(db:last_insert_rowid(), 2)
    T.eq(stmt:finalize(), sqlite3.OK)
    T.eq(db:close(), sqlite3.OK)

    db = sqlite3.open(path)
    local rows = {}
    for row in db:nrows("SELECT * FROM saves ORDER BY slot") do rows[#rows + 1] = row end
    T.eq(#rows, 2)
    for i, save in ipairs(saves) do
        local want = {slot = save.slot, name = save.name, level = save.level, gold = save.gold,
                      data = save.data, done = save.done and 1 or 0}
        T.same(rows[i], want, "row " .. i)
    end
    db:close()
end

function tests.exec_callback_sees_rows_and_can_abort()
    local db = memory_db("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, NULL); INSERT INTO t VALUES('x', 2.5);")
    local seen, tables = {}, {}
    T.eq(db:exec("SELECT a, b FROM t ORDER BY rowid", function(ud, n, values, names)
        T.eq(ud, "ud")
        T.eq(n, 2)
        seen[#seen + 1] = {values[1], values[2], names[1], names[2]}
        tables[#tables + 1] = values
        return 0
    end, "ud"), sqlite3.OK)
    T.same(seen, {{"1", nil, "a", "b"}, {"x", "2.5", "a", "b"}}, "text values, nil for NULL")
    T.eq(tables[1], tables[2], "the values table is reused")

    local cases = {
        {"returns 1", function() return 1 end},
        {"returns nil", function() end},
        {"returns a string that is no number", function() return "go on" end},
        {"returns the string 1", function() return "1" end},
        {"raises", function() error("stop here") end},
    }
    for _, case in ipairs(cases) do
        local calls = 0
        local rc = db:exec("SELECT * FROM t", function() calls = calls + 1; return case[2]() end)
        T.eq(rc, sqlite3.ABORT, case[1])
        T.eq(calls, 1, case[1] .. ": stops at the first row")
    end
    -- Lua's number coercion: the string "0" is the number 0, so the query goes on.
    for _, zero in ipairs({0, "0", " 0 ", "0x0", "0e5"}) do
        local calls = 0
        local rc = db:exec("SELECT * FROM t", function() calls = calls + 1; return zero end)
        T.eq(rc, sqlite3.OK, "returns " .. string.format("%q", zero))
        T.eq(calls, 2, "every row")
    end
    T.eq(db:execute("SELECT 1"), sqlite3.OK, "alias")
    T.eq(db:exec("SELEC nonsense"), sqlite3.ERROR)
    T.truthy(db:errmsg():find("syntax error", 1, true), db:errmsg())
end

function tests.constraint_violations_give_error_codes()
    local db = memory_db("CREATE TABLE u(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL)")
    T.eq(db:exec("INSERT INTO u(name) VALUES('a')"), sqlite3.OK)
    T.eq(db:exec("INSERT INTO u(name) VALUES('a')"), sqlite3.CONSTRAINT, "unique via exec")
    T.eq(db:errcode(), sqlite3.CONSTRAINT)
    T.eq(db:error_code(), sqlite3.CONSTRAINT)
    T.truthy(db:error_message():find("UNIQUE", 1, true), db:error_message())
    local stmt = db:prepare("INSERT INTO u(name) VALUES(?)")
    stmt:bind(1, nil)
    T.eq(stmt:step(), sqlite3.CONSTRAINT, "not null via step")
    T.truthy(db:errmsg():find("NOT NULL", 1, true), db:errmsg())
    stmt:reset()
    stmt:bind(1, "b")
    T.eq(stmt:step(), sqlite3.DONE, "usable after a failed step")
    T.eq(db:changes(), 1)
    T.eq(db:total_changes(), 2)
end

function tests.integer_and_blob_values()
    local db = memory_db("CREATE TABLE v(x)")
    local cases = {
        {"SELECT 9007199254740992", 2 ^ 53},
        {"SELECT -5", -5},
        -- Beyond 2^53 the nearest double: numbers still compare with numbers.
        {"SELECT 9223372036854775807", 2 ^ 63},
        {"SELECT -9223372036854775808", -2 ^ 63},
        {"SELECT 9007199254740993", 2 ^ 53},
        {"SELECT 9007199254740995", 2 ^ 53 + 4},
        {"SELECT 2.5", 2.5},
        {"SELECT 'a' || char(0) || 'b'", "a\0b"},
        {"SELECT x'00ff10'", "\0\255\16"},
        {"SELECT NULL", nil},
    }
    expect_values(db, cases)
    local stmt = db:prepare("INSERT INTO v VALUES(?)")
    T.eq(stmt:bind_blob(1, "\0\1\2"), sqlite3.OK)
    stmt:step()
    stmt:finalize()
    for t, x, n in db:urows("SELECT typeof(x), x, length(x) FROM v") do
        T.eq(t, "blob")
        T.eq(x, "\0\1\2")
        T.eq(n, 3)
    end
    -- Large row ids reach hooks and last_insert_rowid as numbers too.
    local hooked
    db:update_hook(function(_, _, _, _, rowid) hooked = rowid end)
    T.eq(db:exec("INSERT INTO v(rowid, x) VALUES(9007199254740993, 1)"), sqlite3.OK)
    T.truthy(db:last_insert_rowid() > 2 ^ 53 - 1, "last_insert_rowid compares with numbers")
    T.truthy(hooked >= 2 ^ 53, "the update hook's row id compares with numbers")
end

function tests.bind_converts_lua_values()
    local db = memory_db()
    local stmt = db:prepare("SELECT typeof(?1), ?1")
    local cases = {
        {"text", "text", "text"}, {42, "real", 42}, {true, "integer", 1}, {false, "integer", 0},
        {nil, "null", nil},
    }
    for _, case in ipairs(cases) do
        stmt:reset()
        T.eq(stmt:bind(1, case[1]), sqlite3.OK)
        T.eq(stmt:step(), sqlite3.ROW)
        T.eq(stmt:get_value(0), case[2], tostring(case[1]))
        T.eq(stmt:get_value(1), case[3], tostring(case[1]))
    end
    stmt:reset()
    T.eq(stmt:bind(1), sqlite3.OK, "missing value binds NULL")
    T.raises("cannot bind a table", stmt.bind, stmt, 1, {})
    T.raises("parameter index out of range", stmt.bind, stmt, 2, 1)
    T.raises("parameter index out of range", stmt.bind, stmt, 0, 1)
    local two = db:prepare("SELECT ?, :named")
    T.eq(two:bind_parameter_count(), 2)
    T.eq(two:bind_parameter_name(2), ":named")
    T.eq(two:bind_parameter_name(1), nil)
    T.raises("expected 2 values, got 1", two.bind_values, two, 1)
    T.eq(two:bind_values("a", 3), sqlite3.OK)
    T.eq(two:step(), sqlite3.ROW)
    T.same(two:get_values(), {"a", 3})
    T.same({two:get_uvalues()}, {"a", 3})
    T.same(two:get_named_values(), {["?"] = "a", [":named"] = 3})
    T.eq(two:columns(), 2)
    T.same(two:get_names(), {"?", ":named"})
    T.same({two:get_unames()}, {"?", ":named"})
    T.eq(two:get_name(1), ":named")
end

-- A value holding SQL is bound as data: stored as text, never run.
function tests.sql_in_values_is_stored_not_executed()
    local db = memory_db("CREATE TABLE notes(body TEXT)")
    local evil = "x'); DROP TABLE notes; --"
    local stmt = db:prepare("INSERT INTO notes VALUES(?)")
    stmt:bind_values(evil)
    T.eq(stmt:step(), sqlite3.DONE)
    stmt:finalize()
    stmt = db:prepare("INSERT INTO notes VALUES(:body)")
    stmt:bind_names({body = "1; DELETE FROM notes"})
    T.eq(stmt:step(), sqlite3.DONE)
    stmt:finalize()
    local bodies = {}
    for body, kind in db:urows("SELECT body, typeof(body) FROM notes ORDER BY rowid") do
        T.eq(kind, "text")
        bodies[#bodies + 1] = body
    end
    T.same(bodies, {evil, "1; DELETE FROM notes"}, "table still there, values intact")
end

function tests.statement_reads_need_a_row()
    local db = memory_db("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES(1, 'one');")
    local stmt = db:prepare("SELECT a, b, a + 1 AS c FROM t")
    T.raises("last step did not return ROW", stmt.get_value, stmt, 0)
    T.same(stmt:get_types(), {"INTEGER", "TEXT"}, "declared types")
    T.eq(stmt:get_type(2), nil, "an expression has no declared type")
    T.eq(stmt:step(), sqlite3.ROW)
    T.raises("column index out of range", stmt.get_value, stmt, 3)
    T.raises("column index out of range", stmt.get_value, stmt, -1)
    T.eq(stmt:get_value(1), "one")
    T.eq(stmt:step(), sqlite3.DONE)
    T.raises("last step did not return ROW", stmt.get_values, stmt)
end

function tests.iterators()
    local db = memory_db("CREATE TABLE t(n); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);")
    local sum = 0
    for row in db:rows("SELECT n FROM t") do sum = sum + row[1] end
    T.eq(sum, 3)
    local stmt = db:prepare("SELECT n, n * 10 FROM t ORDER BY n")
    for _ = 1, 2 do
        local got = {}
        for a, b in stmt:urows() do got[#got + 1] = a + b end
        T.same(got, {11, 22}, "statement iterators reset at the end")
    end
    for row in stmt:nrows() do T.truthy(row.n, "named") break end
    T.eq(stmt:isopen(), true)
    T.raises("no such table", db.rows, db, "SELECT * FROM missing")
    db:create_function("boom", 1, function(ctx, n)
        if n == 2 then error("exploded") end
        ctx:result(n)
    end)
    T.raises("exploded", function()
        for _ in db:rows("SELECT boom(n) FROM t ORDER BY n") do end
    end)
    local count = 0
    for _ in db:rows("") do count = count + 1 end
    T.eq(count, 0, "empty SQL yields nothing")
end

function tests.prepare_returns_the_tail_or_an_error_code()
    local db = memory_db()
    local stmt, tail = db:prepare("SELECT 1; SELECT 2")
    T.eq(tail, " SELECT 2")
    stmt:finalize()
    local cases = {
        {"SELECT FROM WHERE", sqlite3.ERROR, "syntax error"},
        {"SELECT * FROM nosuch", sqlite3.ERROR, "no such table: nosuch"},
        {"SELECT nosuch()", sqlite3.ERROR, "no such function: nosuch"},
    }
    for _, case in ipairs(cases) do
        local none, code, message = db:prepare(case[1])
        T.eq(none, nil, case[1])
        T.eq(code, case[2], case[1])
        T.truthy(type(message) == "string" and message:find(case[3], 1, true),
                 case[1] .. ": SQLite's message, got " .. tostring(message))
        T.eq(message, db:errmsg(), case[1])
    end
    for _, blank in ipairs({"", "  ", "-- only a comment"}) do
        local none, code = db:prepare(blank)
        T.eq(none, nil, string.format("%q", blank))
        T.eq(code, sqlite3.OK, "nothing to run is no error")
    end
    T.raises("zero byte", db.prepare, db, "SELECT 1\0; DROP TABLE x")
    T.raises("zero byte", db.exec, db, "SELECT 1\0")
end

function tests.closed_database_and_statement_raise()
    local db = memory_db("CREATE TABLE t(a)")
    local stmt = db:prepare("SELECT * FROM t")
    T.truthy(tostring(db):match("^sqlite database %(0x%x+%)$"), tostring(db))
    T.eq(db:close(), sqlite3.OK)
    T.eq(db:isopen(), false)
    T.eq(tostring(db), "sqlite database (closed)")
    local methods = {"close", "exec", "prepare", "rows", "nrows", "urows", "errcode", "errmsg",
                     "last_insert_rowid", "changes", "total_changes", "interrupt",
                     "busy_timeout", "busy_handler", "create_function", "error_code",
                     "error_message", "execute"}
    for _, name in ipairs(methods) do
        T.raises("attempt to use closed sqlite database", db[name], db, "SELECT 1")
    end
    T.eq(stmt:isopen(), false, "closing the database ends its statements")
    T.raises("attempt to use closed sqlite virtual machine", stmt.step, stmt)

    db = memory_db()
    stmt = db:prepare("SELECT 1")
    T.eq(stmt:finalize(), sqlite3.OK)
    T.eq(stmt:isopen(), false)
    local stmt_methods = {"step", "reset", "finalize", "columns", "bind", "bind_blob",
                          "bind_values", "bind_names", "get_value", "get_values", "get_names",
                          "get_type", "rows", "nrows", "urows", "last_insert_rowid",
                          "bind_parameter_count", "get_named_values", "get_uvalues"}
    for _, name in ipairs(stmt_methods) do
        T.raises("attempt to use closed sqlite virtual machine", stmt[name], stmt, 1, "x")
    end
    db:close()
end

function tests.functions_and_contexts()
    local db = memory_db()
    db:create_function("kinds", -1, function(ctx, kind, v)
        if kind == "num" then ctx:result_number(v)
        elseif kind == "int" then ctx:result_int(v)
        elseif kind == "text" then ctx:result_text(v)
        elseif kind == "blob" then ctx:result_blob(v)
        elseif kind == "null" then ctx:result_null()
        elseif kind == "err" then ctx:result_error("bad " .. v)
        elseif kind == "ud" then ctx:result(ctx:user_data())
        else ctx:result(v) end
    end, "my data")
    local cases = {
        {"SELECT typeof(kinds('num', 2))", "real"},
        {"SELECT kinds('int', 7.9)", 7},
        {"SELECT typeof(kinds('int', 7))", "integer"},
        {"SELECT kinds('text', 'hi')", "hi"},
        {"SELECT typeof(kinds('blob', 'b'))", "blob"},
        {"SELECT kinds('null', 1)", nil},
        {"SELECT kinds('ud', 0)", "my data"},
        {"SELECT kinds('plain', 'p')", "p"},
    }
    expect_values(db, cases)
    local stmt = db:prepare("SELECT kinds('err', 'input')")
    T.eq(stmt:step(), sqlite3.ERROR)
    T.eq(db:errmsg(), "bad input")
    stmt:finalize()
    local kept
    db:create_function("keep", 0, function(ctx) kept = ctx; ctx:result(1) end)
    db:exec("SELECT keep()")
    T.raises("after its call", kept.result, kept, 2)
end

function tests.busy_handler_is_asked_and_can_give_up()
    local path = TEST_TMP .. "/busy.db"
    local holder = sqlite3.open(path)
    holder:exec("CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1);")
    local other = sqlite3.open(path)
    local asked = {}
    other:busy_handler(function(ud, tries)
        asked[#asked + 1] = {ud, tries}
        return tries < 2
    end, "ud")
    T.eq(other:exec("INSERT INTO t VALUES(2)"), sqlite3.BUSY)
    T.same(asked, {{"ud", 0}, {"ud", 1}, {"ud", 2}})
    T.eq(other:busy_handler(), sqlite3.OK, "removed")
    T.eq(other:busy_timeout(1), sqlite3.OK)
    T.eq(other:exec("INSERT INTO t VALUES(2)"), sqlite3.BUSY)
    holder:exec("COMMIT")
    T.eq(other:exec("INSERT INTO t VALUES(2)"), sqlite3.OK)
    holder:close()
    other:close()
end

function tests.open_failures_return_nil_code_message()
    local db, code, message = sqlite3.open(TEST_TMP .. "/no/such/dir/x.db")
    T.eq(db, nil)
    T.eq(code, sqlite3.CANTOPEN)
    T.eq(type(message), "string")
    db, code = sqlite3.open(TEST_TMP .. "/missing.db", sqlite3.OPEN_READONLY)
    T.eq(db, nil)
    T.eq(code, sqlite3.CANTOPEN)
    T.raises("zero byte", sqlite3.open, TEST_TMP .. "/a.db\0/../b")
end

-- Closing or finalizing from inside a running statement's callback would free it mid-use.
function tests.closing_inside_a_callback_is_refused()
    local db = memory_db("CREATE TABLE t(a); INSERT INTO t VALUES(1);")
    local err
    T.eq(db:exec("SELECT * FROM t", function()
        err = select(2, pcall(db.close, db))
        return 0
    end), sqlite3.OK)
    T.truthy(tostring(err):find("busy running a statement", 1, true), tostring(err))
    T.eq(db:isopen(), true)
    local stmt
    db:create_function("cb", 0, function(ctx)
        err = select(2, pcall(stmt.finalize, stmt))
        ctx:result(1)
    end)
    stmt = db:prepare("SELECT cb()")
    T.eq(stmt:step(), sqlite3.ROW)
    T.truthy(tostring(err):find("busy running a statement", 1, true), tostring(err))
    T.eq(stmt:finalize(), sqlite3.OK)
    db:close()
end

return tests
