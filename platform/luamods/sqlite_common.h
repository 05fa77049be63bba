#pragma once

/* Shared pieces of the "lsqlite3" module: the database and statement objects. */

#include <lauxlib.h>
#include <lua.h>
#include <sqlite3.h>

#define SQLDB_META "zel.sqlite3.db"
#define SQLSTMT_META "zel.sqlite3.stmt"
#define SQLCTX_META "zel.sqlite3.ctx"

/** A database object; handle is NULL once closed. */
typedef struct SqlDb {
    sqlite3* handle;
    /* State of the call in progress: callbacks run on it (it may be a coroutine). */
    lua_State* L;
    /* Calls in progress that may run Lua callbacks; closing or finalizing then is refused. */
    int active;
    int busy_fn;
    int busy_ud;
} SqlDb;

/** A statement object; handle is NULL once finalized (or its database closed). */
typedef struct SqlStmt {
    sqlite3_stmt* handle;
    SqlDb* db;
    int last_step;
} SqlStmt;

/** Pushes an integer as a number when a double holds it exactly, else as decimal text. */
void sqlmod_push_integer(lua_State* L, sqlite3_int64 v);
/** Pushes column i of the current row with the module's value rules. */
void sqlmod_push_column(lua_State* L, sqlite3_stmt* stmt, int i);
/** Pushes a function argument with the module's value rules. */
void sqlmod_push_value(lua_State* L, sqlite3_value* value);
/** Raises unless the SQL text at index idx is a string without zero bytes. */
const char* sqlmod_check_sql(lua_State* L, int idx, size_t* len);

/** Wraps a prepared statement of db (at index db_idx) in a new statement object. */
SqlStmt* sqlmod_new_stmt(lua_State* L, int db_idx, sqlite3_stmt* handle);
/** Pushes an iterator over stmt (at index idx): mode 'a' arrays, 'n' named, 'u' values;
    finalize says whether the statement ends with the loop or is only reset. */
void sqlmod_push_iterator(lua_State* L, int idx, char mode, int finalize);
/** Creates the statement and function-context metatables. */
void sqlmod_open_stmt(lua_State* L);
/** Creates the function-context object for user functions. */
void sqlmod_open_functions(lua_State* L);
/** Registers db:create_function. */
int sqlmod_create_function(lua_State* L);
