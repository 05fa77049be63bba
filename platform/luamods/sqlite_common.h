#pragma once

/* Shared pieces of the "lsqlite3" module: the database and statement objects. */

#include <lauxlib.h>
#include <lua.h>
#include <sqlite3.h>

#define SQLDB_META "zel.sqlite3.db"
#define SQLSTMT_META "zel.sqlite3.stmt"
#define SQLCTX_META "zel.sqlite3.ctx"
#define SQLBACKUP_META "zel.sqlite3.backup"

/** The Lua hooks a database can carry, each a function and its user data. */
enum {
    SQLHOOK_COMMIT,
    SQLHOOK_ROLLBACK,
    SQLHOOK_UPDATE,
    SQLHOOK_TRACE,
    SQLHOOK_PROGRESS,
    SQLHOOK_COUNT
};

struct SqlStmt;

/** A database object; handle is NULL once closed. One made by open_ptr borrows its
    owner's connection: owner points at the object that owns it (kept alive by the
    borrower's environment), and every method but close and isopen works on the owner. */
typedef struct SqlDb {
    sqlite3* handle;
    struct SqlDb* owner;
    /* State of the call in progress: callbacks run on it (it may be a coroutine). */
    lua_State* L;
    /* Calls in progress that may run Lua callbacks; closing or finalizing then is refused. */
    int active;
    int busy_fn;
    int busy_ud;
    int hook_fn[SQLHOOK_COUNT];
    int hook_ud[SQLHOOK_COUNT];
    /* Hooks and collations running: SQLite forbids them to use their connection. */
    int in_hook;
    /* Its open statement objects, for close_vm. */
    struct SqlStmt* stmts;
} SqlDb;

/** A statement object; handle is NULL once finalized (or its database closed). */
typedef struct SqlStmt {
    sqlite3_stmt* handle;
    SqlDb* db;
    int last_step;
    /* Made by db:rows/nrows/urows for their loop: close_vm(true) finalizes only these. */
    int temporary;
    struct SqlStmt* next;
    struct SqlStmt** link; /* the pointer that points at this one; NULL when unlinked */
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
/** db:create_function(name, nargs, fn [, udata]). */
int sqlmod_create_function(lua_State* L);
/** db:create_aggregate(name, nargs, step, final [, udata]). */
int sqlmod_create_aggregate(lua_State* L);
/** db:create_collation(name, cmp). */
int sqlmod_create_collation(lua_State* L);
/** The database at index idx, open, with its call state set to L; raises otherwise. A
    borrower is replaced at idx by its owner, which is returned. */
SqlDb* sqlmod_check_db(lua_State* L, int idx);
/** sqlmod_check_db of index 1. */
SqlDb* sqlmod_to_db(lua_State* L);
/** Raises "sqlite database is busy running a statement" while a callback of db runs. */
void sqlmod_refuse_while_active(lua_State* L, SqlDb* db);
/** Takes stmt out of its database's list (once finalized or collected). */
void sqlmod_unlink_stmt(SqlStmt* st);

/** db:commit_hook, rollback_hook, update_hook, trace, progress_handler. */
int sqlmod_commit_hook(lua_State* L);
int sqlmod_rollback_hook(lua_State* L);
int sqlmod_update_hook(lua_State* L);
int sqlmod_trace(lua_State* L);
int sqlmod_progress_handler(lua_State* L);
/** Removes every hook of db, from SQLite and from the registry (before closing). */
void sqlmod_drop_hooks(lua_State* L, SqlDb* db);

/** Sets the result codes, open flags, column types and action codes on the table on top. */
void sqlmod_set_constants(lua_State* L);

/** sqlite3.backup_init(target_db, target_name, source_db, source_name). */
int sqlmod_backup_init(lua_State* L);
/** Creates the backup object's metatable. */
void sqlmod_open_backup(lua_State* L);
