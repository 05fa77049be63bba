/* "lsqlite3": the module table and the database object. */

#include <stdio.h>
#include <string.h>

#include "luamods/luamods.h"
#include "luamods/registry.h"
#include "luamods/sqlite_common.h"

/* Builds the sqlite3 module table and the database object behind it. Opening a path creates a
   SqlDb that owns its connection and enters it in a weak registry table, from which open_ptr can
   make a borrower of the same connection. Methods that work on the connection first go through
   sqlmod_check_db, which swaps a borrower for its owner and records the calling Lua state for
   callbacks. While exec runs, active is raised so that close and close_vm refuse. Closing drops
   the hooks, then the statements, then the connection, and leaves handle NULL for later calls to
   test. */
#define PTRS_KEY "zel.sqlite3.ptrs"

/* Pushes onto the stack before it writes to idx, so idx must be counted from the bottom, as 1 and
   3 are. A borrower whose own handle is NULL is not swapped and raises as closed; one whose owner
   was closed is swapped and raises on the owner's NULL handle. */
SqlDb* sqlmod_check_db(lua_State* L, int idx) {
    SqlDb* db = (SqlDb*)luaL_checkudata(L, idx, SQLDB_META);
    if (db->owner != NULL && db->handle != NULL) {
        /* The owner sits in the borrower's environment; it stands in for the borrower. */
        lua_getfenv(L, idx);
        lua_rawgeti(L, -1, 1);
        lua_replace(L, idx);
        lua_pop(L, 1);
        db = db->owner;
    }
    if (db->handle == NULL)
        luaL_error(L, "attempt to use closed sqlite database");
    if (db->in_hook > 0)
        luaL_error(L, "sqlite database cannot be used inside its own hook");
    /* Set on each call because the same database can be used from several coroutines, and
       callbacks such as busy_call must run on the one that is calling. */
    db->L = L;
    return db;
}

SqlDb* sqlmod_to_db(lua_State* L) {
    return sqlmod_check_db(L, 1);
}

/* Whether db is open: a borrower only while its owner is. */
static int is_open(const SqlDb* db) {
    /* A borrower keeps its copy of the handle after the owner closes, so its own field alone would
       still look open. */
    return db->handle != NULL && (db->owner == NULL || db->owner->handle != NULL);
}

/* Releases only the Lua references; SQLite's registration is the caller's to replace. LUA_NOREF
   matters because luaL_unref ignores it, while a second release of an old number could free a slot
   since given to something else. */
static void drop_busy_handler(lua_State* L, SqlDb* db) {
    luaL_unref(L, LUA_REGISTRYINDEX, db->busy_fn);
    luaL_unref(L, LUA_REGISTRYINDEX, db->busy_ud);
    db->busy_fn = LUA_NOREF;
    db->busy_ud = LUA_NOREF;
}

/* Statement objects see the closed database and stop using their (now freed) handles. The
   hooks go first, so that closing runs no Lua. */
static int close_db(lua_State* L, SqlDb* db) {
    sqlite3_stmt* stmt;
    int rc;
    db->L = L;
    sqlmod_drop_hooks(L, db);
    while (db->stmts != NULL)
        sqlmod_unlink_stmt(db->stmts);
    /* Asks for the first statement each time, since finalizing takes it off the connection's list.
       This also ends the statements of the objects unlinked above, so none of them holds the
       connection open after the close. */
    while ((stmt = sqlite3_next_stmt(db->handle, NULL)) != NULL)
        sqlite3_finalize(stmt);
    rc = sqlite3_close_v2(db->handle);
    db->handle = NULL;
    drop_busy_handler(L, db);
    return rc;
}

void sqlmod_refuse_while_active(lua_State* L, SqlDb* db) {
    if (db->active > 0)
        luaL_error(L, "sqlite database is busy running a statement");
}

/* A borrower's close leaves the connection (and its statements) to the owner. */
static int db_close(lua_State* L) {
    /* Kept before sqlmod_to_db puts the owner in slot 1: comparing the two is how a borrower is
       recognised. */
    SqlDb* self = (SqlDb*)luaL_checkudata(L, 1, SQLDB_META);
    SqlDb* db = sqlmod_to_db(L);
    if (self != db) {
        self->handle = NULL;
        lua_pushinteger(L, SQLITE_OK);
        return 1;
    }
    sqlmod_refuse_while_active(L, db);
    lua_pushinteger(L, close_db(L, db));
    return 1;
}

static int db_gc(lua_State* L) {
    SqlDb* db = (SqlDb*)luaL_checkudata(L, 1, SQLDB_META);
    /* A borrower's connection belongs to its owner, so collecting the borrower must not close it.
       An object closed by hand has a NULL handle and is left alone. */
    if (db->handle != NULL && db->owner == NULL)
        close_db(L, db);
    return 0;
}

static int db_tostring(lua_State* L) {
    SqlDb* db = (SqlDb*)luaL_checkudata(L, 1, SQLDB_META);
    if (!is_open(db))
        lua_pushliteral(L, "sqlite database (closed)");
    else
        lua_pushfstring(L, "sqlite database (%p)", (void*)db);
    return 1;
}

static int db_isopen(lua_State* L) {
    SqlDb* db = (SqlDb*)luaL_checkudata(L, 1, SQLDB_META);
    lua_pushboolean(L, is_open(db));
    return 1;
}

typedef struct ExecRows {
    lua_State* L;
    int names_filled;
} ExecRows;

/* Stack during exec: 1 db, 2 sql, 3 cb, 4 udata, 5 values, 6 names. */
static int exec_row(void* p, int ncols, char** values, char** names) {
    ExecRows* rows = (ExecRows*)p;
    lua_State* L = rows->L;
    int i, go_on;
    if (!lua_checkstack(L, 8))
        return 1;
    for (i = 0; i < ncols; i++) {
        /* The values table is reused for each row, so a NULL column must write nil over the value
           left by the row before. A callback that wants to keep a row has to copy it. */
        if (values[i] != NULL)
            lua_pushstring(L, values[i]);
        else
            lua_pushnil(L);
        lua_rawseti(L, 5, i + 1);
        if (!rows->names_filled) {
            lua_pushstring(L, names[i]);
            lua_rawseti(L, 6, i + 1);
        }
    }
    rows->names_filled = 1;
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    lua_pushinteger(L, ncols);
    lua_pushvalue(L, 5);
    lua_pushvalue(L, 6);
    /* A Lua error must not jump out through SQLite's C frames, so it is caught here and its
       message dropped; the nonzero return makes sqlite3_exec stop with SQLITE_ABORT. */
    if (lua_pcall(L, 4, 1, 0) != 0) {
        lua_pop(L, 1);
        return 1;
    }
    /* Lua's coercion: the string "0" is the number 0 and goes on too. */
    go_on = lua_isnumber(L, -1) && lua_tonumber(L, -1) == 0;
    lua_pop(L, 1);
    return go_on ? 0 : 1;
}

static int db_exec(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    const char* sql = sqlmod_check_sql(L, 2, NULL);
    ExecRows rows;
    int rc;
    if (lua_isnoneornil(L, 3)) {
        db->active++;
        rc = sqlite3_exec(db->handle, sql, NULL, NULL, NULL);
        db->active--;
        lua_pushinteger(L, rc);
        return 1;
    }
    luaL_checktype(L, 3, LUA_TFUNCTION);
    /* Fixes the layout exec_row relies on: a missing udata becomes nil in slot 4, so the two new
       tables land in slots 5 and 6. */
    lua_settop(L, 4);
    lua_newtable(L);
    lua_newtable(L);
    rows.L = L;
    rows.names_filled = 0;
    /* The type check and the table creation can raise, so they come before this; an error after it
       would skip the decrement and leave the database marked busy. */
    db->active++;
    rc = sqlite3_exec(db->handle, sql, exec_row, &rows, NULL);
    db->active--;
    lua_pushinteger(L, rc);
    return 1;
}

static int db_prepare(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    size_t len;
    const char* sql = sqlmod_check_sql(L, 2, &len);
    const char* tail = NULL;
    sqlite3_stmt* stmt = NULL;
    int rc = sqlite3_prepare_v2(db->handle, sql, (int)len, &stmt, &tail);
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        lua_pushstring(L, sqlite3_errmsg(db->handle));
        return 3;
    }
    if (stmt == NULL) { /* only blanks or comments: nothing to run */
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        return 2;
    }
    sqlmod_new_stmt(L, 1, stmt);
    /* Gives back the text after the first statement, for preparing the next one: with "SELECT 1;
       SELECT 2", len is 18, tail stands at offset 9, and the 9 bytes " SELECT 2" are returned. */
    lua_pushlstring(L, tail, len - (size_t)(tail - sql));
    return 2;
}

/* The iterator and its statement, as a generic for takes them. */
static int db_iterate(lua_State* L, char mode) {
    SqlDb* db = sqlmod_to_db(L);
    size_t len;
    const char* sql = sqlmod_check_sql(L, 2, &len);
    sqlite3_stmt* stmt = NULL;
    int rc = sqlite3_prepare_v2(db->handle, sql, (int)len, &stmt, NULL);
    if (rc != SQLITE_OK)
        luaL_error(L, "%s", sqlite3_errmsg(db->handle));
    sqlmod_new_stmt(L, 1, stmt)->temporary = 1;
    sqlmod_push_iterator(L, lua_gettop(L), mode, 1);
    /* The iterator was pushed above the statement; the swap puts it first, and the statement
       becomes the loop's state value. */
    lua_insert(L, -2);
    return 2;
}

/* close_vm([temponly]): finalizes the database's statements (only those of its own loops
   with temponly); gives how many. */
static int db_close_vm(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int temporary_only = lua_toboolean(L, 2);
    int count = 0;
    SqlStmt* st = db->stmts;
    sqlmod_refuse_while_active(L, db);
    while (st != NULL) {
        /* Read before the unlinking, which takes st out of the list. */
        SqlStmt* next = st->next;
        if (st->handle != NULL && (!temporary_only || st->temporary)) {
            sqlite3_finalize(st->handle);
            st->handle = NULL;
            sqlmod_unlink_stmt(st);
            count++;
        }
        st = next;
    }
    lua_pushinteger(L, count);
    return 1;
}

static int db_get_ptr(lua_State* L) {
    lua_pushlightuserdata(L, sqlmod_to_db(L)->handle);
    return 1;
}

static int db_filename(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    const char* file = sqlite3_db_filename(db->handle, luaL_checkstring(L, 2));
    if (file == NULL)
        lua_pushnil(L);
    else
        lua_pushstring(L, file);
    return 1;
}

/* The game never loads native code from files: false and the reason, as for any failure. */
static int db_load_extension(lua_State* L) {
    sqlmod_to_db(L);
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "extensions are not loaded: the game never loads native code from files");
    return 2;
}

static int db_rows(lua_State* L) {
    return db_iterate(L, 'a');
}
static int db_nrows(lua_State* L) {
    return db_iterate(L, 'n');
}
static int db_urows(lua_State* L) {
    return db_iterate(L, 'u');
}

static int db_errcode(lua_State* L) {
    lua_pushinteger(L, sqlite3_errcode(sqlmod_to_db(L)->handle));
    return 1;
}

static int db_errmsg(lua_State* L) {
    lua_pushstring(L, sqlite3_errmsg(sqlmod_to_db(L)->handle));
    return 1;
}

static int db_last_insert_rowid(lua_State* L) {
    /* Row ids are 64-bit, and one that a double cannot hold comes back as text, for example
       9007199254740993 (2^53 + 1). */
    sqlmod_push_integer(L, sqlite3_last_insert_rowid(sqlmod_to_db(L)->handle));
    return 1;
}

static int db_changes(lua_State* L) {
    lua_pushinteger(L, sqlite3_changes(sqlmod_to_db(L)->handle));
    return 1;
}

static int db_total_changes(lua_State* L) {
    lua_pushinteger(L, sqlite3_total_changes(sqlmod_to_db(L)->handle));
    return 1;
}

static int db_interrupt(lua_State* L) {
    sqlite3_interrupt(sqlmod_to_db(L)->handle);
    return 0;
}

static int db_busy_timeout(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int ms = (int)luaL_checkinteger(L, 2);
    drop_busy_handler(L, db); /* SQLite replaces any handler with its own */
    lua_pushinteger(L, sqlite3_busy_timeout(db->handle, ms));
    return 1;
}

/* SQLite calls this when another connection holds a lock it needs; tries is how often it was
   already called for that lock. Returning 0 gives up, so the waiting call normally ends with
   SQLITE_BUSY; a Lua error or a full stack counts as giving up. */
static int busy_call(void* p, int tries) {
    SqlDb* db = (SqlDb*)p;
    lua_State* L = db->L;
    int retry;
    if (!lua_checkstack(L, 4))
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, db->busy_fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, db->busy_ud);
    lua_pushinteger(L, tries);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        return 0;
    }
    /* The number 0 is true in Lua, so numbers are tested by value: 0, false and nil stop, while 1
       and true try again. */
    retry = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) != 0 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return retry;
}

static int db_busy_handler(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    drop_busy_handler(L, db);
    if (lua_isnoneornil(L, 2)) {
        lua_pushinteger(L, sqlite3_busy_handler(db->handle, NULL, NULL));
        return 1;
    }
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 3);
    /* luaL_ref pops the top value, so the user data in slot 3 goes before the function in slot 2.
       A nil user data gets LUA_REFNIL, which busy_call reads back as nil. */
    db->busy_ud = luaL_ref(L, LUA_REGISTRYINDEX);
    db->busy_fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, sqlite3_busy_handler(db->handle, busy_call, db));
    return 1;
}

/* Pushes the registry's weak table from C handles to their database objects. */
static void push_ptrs(lua_State* L) {
    luamods_push_weak_values(L, PTRS_KEY);
}

/* The metatable is attached last, so __gc and the methods never meet a half-filled object. The
   references start as LUA_NOREF so that they can be released without ever having been set. */
static SqlDb* new_db(lua_State* L, sqlite3* handle) {
    int which;
    SqlDb* db = (SqlDb*)lua_newuserdata(L, sizeof(SqlDb));
    db->handle = handle;
    db->owner = NULL;
    db->L = L;
    db->active = 0;
    db->busy_fn = LUA_NOREF;
    db->busy_ud = LUA_NOREF;
    for (which = 0; which < SQLHOOK_COUNT; which++) {
        db->hook_fn[which] = LUA_NOREF;
        db->hook_ud[which] = LUA_NOREF;
    }
    db->in_hook = 0;
    db->stmts = NULL;
    luaL_getmetatable(L, SQLDB_META);
    lua_setmetatable(L, -2);
    return db;
}

/* An owning database object, entered in the table of handles for open_ptr. */
static void push_db(lua_State* L, sqlite3* handle) {
    new_db(L, handle);
    push_ptrs(L);
    lua_pushlightuserdata(L, handle);
    /* The stack here is object, table, pointer, so -3 is the object. The weak values still let it
       be collected, and a later connection at the same address overwrites the old entry. */
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

/* The database object at idx, or NULL for any other value. */
static SqlDb* test_db(lua_State* L, int idx) {
    SqlDb* db = (SqlDb*)lua_touserdata(L, idx);
    int same;
    /* Unlike luaL_checkudata this returns instead of raising. The type test is needed because
       lua_touserdata accepts light userdata too. */
    if (db == NULL || lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx))
        return NULL;
    luaL_getmetatable(L, SQLDB_META);
    same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? db : NULL;
}

/* open_ptr(ptr): only a handle of an open database of this state is taken (any other pointer
   could be freed memory or no database); it gives a new object that borrows the connection. */
static int m_open_ptr(lua_State* L) {
    SqlDb* db;
    SqlDb* borrower;
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    push_ptrs(L);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    db = (SqlDb*)test_db(L, -1);
    /* A closed object can stay in the table until it is collected, so finding an entry is not
       enough: its handle must still be the very pointer given. */
    if (db == NULL || db->handle == NULL || db->handle != lua_touserdata(L, 1)) {
        lua_pushnil(L);
        lua_pushinteger(L, SQLITE_MISUSE);
        lua_pushliteral(L, "not the handle of an open database of this state");
        return 3;
    }
    borrower = new_db(L, db->handle);
    borrower->owner = db;
    /* The environment keeps the owner alive as long as the borrower. */
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, -3);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    return 1;
}

static int open_path(lua_State* L, const char* path, int flags) {
    sqlite3* handle = NULL;
    int rc = sqlite3_open_v2(path, &handle, flags, NULL);
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        /* SQLite usually gives a handle even when opening fails; the message belongs to it, so it
           is copied to Lua before the close. With no handle there is only the general text for the
           code, and sqlite3_close_v2 accepts NULL. */
        lua_pushstring(L, handle != NULL ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        return 3;
    }
    push_db(L, handle);
    return 1;
}

static int m_open(lua_State* L) {
    size_t len;
    const char* path = luaL_checklstring(L, 1, &len);
    int flags = (int)luaL_optinteger(L, 2, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    /* A zero byte would silently open a different, shorter path. */
    luaL_argcheck(L, strlen(path) == len, 1, "file name contains a zero byte");
    return open_path(L, path, flags);
}

static int m_open_memory(lua_State* L) {
    return open_path(L, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

static int m_lversion(lua_State* L) {
    lua_pushliteral(L, "0.9.5");
    return 1;
}

/* temp_directory([path]): sets SQLite's folder for temporary files ("" goes back to SQLite's
   own choice); gives the one in force, or nil for SQLite's own. */
static int m_temp_directory(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) {
        size_t len;
        const char* path = luaL_checklstring(L, 1, &len);
        char* copy;
        luaL_argcheck(L, strlen(path) == len, 1, "file name contains a zero byte");
        /* Made with SQLite's allocator because sqlite3_free releases it on the next change. The
           copy comes before the old value goes, so running out of memory leaves the setting as it
           was. The variable is one for the whole process, not for this Lua state. */
        copy = len > 0 ? sqlite3_mprintf("%s", path) : NULL; /* "": SQLite's own choice */
        if (copy == NULL && len > 0)
            return luaL_error(L, "out of memory");
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = copy;
    }
    if (sqlite3_temp_directory == NULL)
        lua_pushnil(L);
    else
        lua_pushstring(L, sqlite3_temp_directory);
    return 1;
}

static int m_version(lua_State* L) {
    lua_pushstring(L, sqlite3_libversion());
    return 1;
}

static int m_complete(lua_State* L) {
    /* Tells only whether the text ends a statement: "SELECT 1;" gives true and "SELECT 1" false.
       The SQL is not checked for errors. */
    lua_pushboolean(L, sqlite3_complete(sqlmod_check_sql(L, 1, NULL)));
    return 1;
}

static const luaL_Reg db_methods[] = {{"isopen", db_isopen},
                                      {"close", db_close},
                                      {"exec", db_exec},
                                      {"execute", db_exec},
                                      {"prepare", db_prepare},
                                      {"rows", db_rows},
                                      {"nrows", db_nrows},
                                      {"urows", db_urows},
                                      {"errcode", db_errcode},
                                      {"error_code", db_errcode},
                                      {"errmsg", db_errmsg},
                                      {"error_message", db_errmsg},
                                      {"last_insert_rowid", db_last_insert_rowid},
                                      {"changes", db_changes},
                                      {"total_changes", db_total_changes},
                                      {"interrupt", db_interrupt},
                                      {"busy_timeout", db_busy_timeout},
                                      {"busy_handler", db_busy_handler},
                                      {"create_function", sqlmod_create_function},
                                      {"create_aggregate", sqlmod_create_aggregate},
                                      {"create_collation", sqlmod_create_collation},
                                      {"commit_hook", sqlmod_commit_hook},
                                      {"rollback_hook", sqlmod_rollback_hook},
                                      {"update_hook", sqlmod_update_hook},
                                      {"trace", sqlmod_trace},
                                      {"progress_handler", sqlmod_progress_handler},
                                      {"close_vm", db_close_vm},
                                      {"get_ptr", db_get_ptr},
                                      {"db_filename", db_filename},
                                      {"load_extension", db_load_extension},
                                      {NULL, NULL}};

static const luaL_Reg module_functions[] = {{"open", m_open},
                                            {"open_memory", m_open_memory},
                                            {"open_ptr", m_open_ptr},
                                            {"backup_init", sqlmod_backup_init},
                                            {"version", m_version},
                                            {"lversion", m_lversion},
                                            {"temp_directory", m_temp_directory},
                                            {"complete", m_complete},
                                            {NULL, NULL}};

int luaopen_lsqlite3(lua_State* L) {
    /* False when the state already has the metatable, which is then kept as it is; the table is
       pushed either way, so the pop stands outside the block. The methods sit in a table of their
       own, so __gc cannot be reached as a method of a database. */
    if (luaL_newmetatable(L, SQLDB_META)) {
        lua_newtable(L);
        luaL_register(L, NULL, db_methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, db_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, db_tostring);
        lua_setfield(L, -2, "__tostring");
    }
    lua_pop(L, 1);
    sqlmod_open_stmt(L);
    sqlmod_open_functions(L);
    sqlmod_open_backup(L);

    /* A plain table, as scripts expect: pairs() lists its functions and constants. */
    lua_newtable(L);
    luaL_register(L, NULL, module_functions);
    sqlmod_set_constants(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "sqlite3");
    return 1;
}
