/* "lsqlite3": hooks a script sets on a database (commit, rollback, update, trace, progress),
   each run under pcall on the state of the call in progress. */

#include "luamods/sqlite_common.h"

static void drop_hook(lua_State* L, SqlDb* db, int which) {
    luaL_unref(L, LUA_REGISTRYINDEX, db->hook_fn[which]);
    luaL_unref(L, LUA_REGISTRYINDEX, db->hook_ud[which]);
    db->hook_fn[which] = LUA_NOREF;
    db->hook_ud[which] = LUA_NOREF;
}

/* Pushes the hook's function and user data; false when the stack cannot grow. */
static int hook_begin(SqlDb* db, int which, int nargs) {
    lua_State* L = db->L;
    if (!lua_checkstack(L, nargs + 4))
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, db->hook_fn[which]);
    lua_rawgeti(L, LUA_REGISTRYINDEX, db->hook_ud[which]);
    db->in_hook++;
    return 1;
}

/* Calls the hook with its user data and nargs values: 1 for a true result, 0 for a false
   one, -1 when it raised (the error is dropped: SQLite cannot carry it). */
static int hook_end(SqlDb* db, int nargs) {
    lua_State* L = db->L;
    int result;
    int status = lua_pcall(L, nargs + 1, 1, 0);
    db->in_hook--;
    if (status != 0) {
        lua_pop(L, 1);
        return -1;
    }
    result = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return result;
}

/* Stores (fn, udata) at arguments 2 and 3 as hook `which`; false when fn is nil. */
static int set_hook(lua_State* L, SqlDb* db, int which, int fn_arg) {
    drop_hook(L, db, which);
    if (lua_isnoneornil(L, fn_arg))
        return 0;
    luaL_checktype(L, fn_arg, LUA_TFUNCTION);
    lua_pushvalue(L, fn_arg);
    db->hook_fn[which] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, fn_arg + 1);
    db->hook_ud[which] = luaL_ref(L, LUA_REGISTRYINDEX);
    return 1;
}

/* A true result, or an error, turns the commit into a rollback. */
static int on_commit(void* p) {
    SqlDb* db = (SqlDb*)p;
    return hook_begin(db, SQLHOOK_COMMIT, 0) ? hook_end(db, 0) != 0 : 1;
}

static void on_rollback(void* p) {
    SqlDb* db = (SqlDb*)p;
    if (hook_begin(db, SQLHOOK_ROLLBACK, 0))
        hook_end(db, 0);
}

static void on_update(void* p, int action, const char* database, const char* table,
                      sqlite3_int64 rowid) {
    SqlDb* db = (SqlDb*)p;
    if (!hook_begin(db, SQLHOOK_UPDATE, 4))
        return;
    lua_pushinteger(db->L, action);
    lua_pushstring(db->L, database);
    lua_pushstring(db->L, table);
    sqlmod_push_integer(db->L, rowid);
    hook_end(db, 4);
}

/* The statement's text as written: bound values (passwords, tokens) are not expanded. */
static int on_trace(unsigned type, void* p, void* stmt, void* sql) {
    SqlDb* db = (SqlDb*)p;
    (void)stmt;
    if (type == SQLITE_TRACE_STMT && hook_begin(db, SQLHOOK_TRACE, 1)) {
        lua_pushstring(db->L, (const char*)sql);
        hook_end(db, 1);
    }
    return 0;
}

/* A true result, or an error, interrupts the statement. */
static int on_progress(void* p) {
    SqlDb* db = (SqlDb*)p;
    return hook_begin(db, SQLHOOK_PROGRESS, 0) ? hook_end(db, 0) != 0 : 1;
}

int sqlmod_commit_hook(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int on = set_hook(L, db, SQLHOOK_COMMIT, 2);
    sqlite3_commit_hook(db->handle, on ? on_commit : NULL, db);
    return 0;
}

int sqlmod_rollback_hook(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int on = set_hook(L, db, SQLHOOK_ROLLBACK, 2);
    sqlite3_rollback_hook(db->handle, on ? on_rollback : NULL, db);
    return 0;
}

int sqlmod_update_hook(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int on = set_hook(L, db, SQLHOOK_UPDATE, 2);
    sqlite3_update_hook(db->handle, on ? on_update : NULL, db);
    return 0;
}

int sqlmod_trace(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int on = set_hook(L, db, SQLHOOK_TRACE, 2);
    sqlite3_trace_v2(db->handle, on ? SQLITE_TRACE_STMT : 0, on ? on_trace : NULL, db);
    return 0;
}

/* progress_handler(n, fn [, udata]); n below 1, no function, or no arguments remove it. */
int sqlmod_progress_handler(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    int steps = (int)luaL_optinteger(L, 2, 0);
    int on = set_hook(L, db, SQLHOOK_PROGRESS, 3) && steps > 0;
    sqlite3_progress_handler(db->handle, on ? steps : 0, on ? on_progress : NULL, db);
    return 0;
}

void sqlmod_drop_hooks(lua_State* L, SqlDb* db) {
    int which;
    sqlite3_commit_hook(db->handle, NULL, NULL);
    sqlite3_rollback_hook(db->handle, NULL, NULL);
    sqlite3_update_hook(db->handle, NULL, NULL);
    sqlite3_trace_v2(db->handle, 0, NULL, NULL);
    sqlite3_progress_handler(db->handle, 0, NULL, NULL);
    for (which = 0; which < SQLHOOK_COUNT; which++)
        drop_hook(L, db, which);
}
