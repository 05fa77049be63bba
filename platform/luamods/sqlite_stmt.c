/* "lsqlite3": the statement object, its bindings and the value rules. */

#include <stdio.h>
#include <string.h>

#include "luamods/sqlite_common.h"

/* Implements the Lua userdata for a prepared SQLite statement: Lua values are bound to its
   parameters, it is stepped, and its column values are turned back into Lua values. Methods that
   need an open statement fetch it through to_stmt, which also records the calling Lua state in the
   shared database object. Each step stores its result code in last_step, and the row getters
   refuse to read unless that code is SQLITE_ROW. Statements sit in a list headed in their database
   and leave it when finalized. sqlmod_open_stmt has to run before sqlmod_new_stmt, since it
   registers the metatable that new statements receive. */
void sqlmod_push_integer(lua_State* L, sqlite3_int64 v) {
    /* LuaJIT numbers are doubles: beyond 2^53 this is the nearest one, as the module gives. */
    lua_pushnumber(L, (lua_Number)v);
}

/* The type is read before any value accessor because SQLite leaves the reported type undefined
   once an accessor has converted the value. */
void sqlmod_push_column(lua_State* L, sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            sqlmod_push_integer(L, sqlite3_column_int64(stmt, i));
            break;
        case SQLITE_FLOAT:
            lua_pushnumber(L, (lua_Number)sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT:
            /* The length is passed explicitly, so text with zero bytes inside reaches Lua whole. */
            lua_pushlstring(L, (const char*)sqlite3_column_text(stmt, i),
                            (size_t)sqlite3_column_bytes(stmt, i));
            break;
        case SQLITE_BLOB: {
            const void* blob = sqlite3_column_blob(stmt, i);
            size_t n = (size_t)sqlite3_column_bytes(stmt, i);
            /* SQLite returns a null pointer for a zero-length blob, so another pointer takes its
               place and Lua gets a zero-length string, distinct from the nil of an SQL NULL. */
            lua_pushlstring(L, n > 0 ? (const char*)blob : "", n);
            break;
        }
        default:
            lua_pushnil(L);
    }
}

/* Follows the same type mapping as sqlmod_push_column, but for a sqlite3_value; a change to one
   mapping has to be repeated in the other to keep them equal. */
void sqlmod_push_value(lua_State* L, sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            sqlmod_push_integer(L, sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            lua_pushnumber(L, (lua_Number)sqlite3_value_double(value));
            break;
        case SQLITE_TEXT:
            lua_pushlstring(L, (const char*)sqlite3_value_text(value),
                            (size_t)sqlite3_value_bytes(value));
            break;
        case SQLITE_BLOB: {
            const void* blob = sqlite3_value_blob(value);
            size_t n = (size_t)sqlite3_value_bytes(value);
            lua_pushlstring(L, n > 0 ? (const char*)blob : "", n);
            break;
        }
        default:
            lua_pushnil(L);
    }
}

/* The returned pointer belongs to the Lua string at idx, so it is valid only while that string
   stays reachable. Callers that don't need the length pass NULL for len. */
const char* sqlmod_check_sql(lua_State* L, int idx, size_t* len) {
    size_t n;
    const char* sql = luaL_checklstring(L, idx, &n);
    /* SQLite stops at a zero byte; running only part of the script would be a silent loss. */
    luaL_argcheck(L, strlen(sql) == n, idx, "SQL text contains a zero byte");
    if (len != NULL)
        *len = n;
    return sql;
}

/* Wraps handle in a userdata that from then on is responsible for finalizing it, and leaves
   exactly that userdata on the stack. The database is copied to the top first, so db_idx may also
   be a relative index. */
SqlStmt* sqlmod_new_stmt(lua_State* L, int db_idx, sqlite3_stmt* handle) {
    SqlStmt* st;
    lua_pushvalue(L, db_idx);
    st = (SqlStmt*)lua_newuserdata(L, sizeof(SqlStmt));
    st->handle = handle;
    st->db = (SqlDb*)lua_touserdata(L, -2);
    st->last_step = 0;
    st->temporary = 0;
    /* Inserts at the head of the database's list. link holds the address of whichever pointer
       leads to this node, either the list head or the previous node's next, so unlinking needs
       neither a search nor a special case for the head. */
    st->next = st->db->stmts;
    if (st->next != NULL)
        st->next->link = &st->next;
    st->link = &st->db->stmts;
    st->db->stmts = st;
    /* The metatable goes on only after the fields are filled in, so __gc cannot meet an
       uninitialised statement. */
    luaL_getmetatable(L, SQLSTMT_META);
    lua_setmetatable(L, -2);
    /* The environment keeps the database alive as long as the statement. */
    lua_createtable(L, 1, 0);
    /* The stack is database, statement, environment here, so -3 is the database; it is stored as
       environment[1]. */
    lua_pushvalue(L, -3);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    lua_remove(L, -2);
    return st;
}

/* A null link marks a statement already out of the list, which makes a second call harmless: an
   explicit finalize is later followed by the collector's call on the same object. */
void sqlmod_unlink_stmt(SqlStmt* st) {
    if (st->link == NULL)
        return;
    *st->link = st->next;
    if (st->next != NULL)
        st->next->link = st->link;
    st->next = NULL;
    st->link = NULL;
}

/* A statement is closed either by its own finalization or by the closing of its database, so both
   handles are tested. */
static int stmt_alive(const SqlStmt* st) {
    return st->handle != NULL && st->db->handle != NULL;
}

/* The entry check for methods that need a live statement; luaL_error does not return, so callers
   get a usable pointer or never continue. */
static SqlStmt* to_stmt(lua_State* L) {
    SqlStmt* st = (SqlStmt*)luaL_checkudata(L, 1, SQLSTMT_META);
    if (!stmt_alive(st))
        luaL_error(L, "attempt to use closed sqlite virtual machine");
    if (st->db->in_hook > 0)
        luaL_error(L, "sqlite database cannot be used inside its own hook");
    /* Methods may be called from different coroutines, so the state is refreshed on every call for
       callbacks that run during it. */
    st->db->L = L;
    return st;
}

/* Counts the running steps of the whole database while SQLite works. It is a counter rather than a
   flag because a Lua callback may step another statement: the count then goes 1, 2, 1, 0 and stays
   positive until the outer step ends. */
static int step(SqlStmt* st) {
    int rc;
    st->db->active++;
    rc = sqlite3_step(st->handle);
    st->db->active--;
    st->last_step = rc;
    return rc;
}

/* Guards reset and finalize against being called from a callback inside a running step. The count
   belongs to the database, so a step of any of its statements blocks them. */
static void refuse_while_active(lua_State* L, SqlStmt* st) {
    if (st->db->active > 0)
        luaL_error(L, "sqlite database is busy running a statement");
}

static int stmt_step(lua_State* L) {
    lua_pushinteger(L, step(to_stmt(L)));
    return 1;
}

static int stmt_reset(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    refuse_while_active(L, st);
    /* Zero differs from SQLITE_ROW, so the row getters raise until the next step delivers a row. */
    st->last_step = 0;
    /* sqlite3_reset repeats the error code of a failed last step, so a code other than SQLITE_OK
       here need not mean that the reset itself failed. */
    lua_pushinteger(L, sqlite3_reset(st->handle));
    return 1;
}

static int stmt_finalize(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int rc;
    refuse_while_active(L, st);
    rc = sqlite3_finalize(st->handle);
    /* Clearing the handle makes later method calls raise in to_stmt and keeps stmt_gc from
       finalizing a second time. */
    st->handle = NULL;
    sqlmod_unlink_stmt(st);
    lua_pushinteger(L, rc);
    return 1;
}

/* Finalizing can end an aggregate, whose final function runs on the database's call state:
   the collector's state is the one alive now. */
static int stmt_gc(lua_State* L) {
    /* Does not go through to_stmt, which would raise for a statement that is already closed. */
    SqlStmt* st = (SqlStmt*)luaL_checkudata(L, 1, SQLSTMT_META);
    if (stmt_alive(st)) {
        st->db->L = L;
        sqlite3_finalize(st->handle);
    }
    st->handle = NULL;
    sqlmod_unlink_stmt(st);
    return 0;
}

static int stmt_tostring(lua_State* L) {
    SqlStmt* st = (SqlStmt*)luaL_checkudata(L, 1, SQLSTMT_META);
    if (stmt_alive(st))
        lua_pushfstring(L, "sqlite virtual machine (%p)", (void*)st);
    else
        lua_pushliteral(L, "sqlite virtual machine (closed)");
    return 1;
}

static int stmt_isopen(lua_State* L) {
    SqlStmt* st = (SqlStmt*)luaL_checkudata(L, 1, SQLSTMT_META);
    lua_pushboolean(L, stmt_alive(st));
    return 1;
}

static int stmt_columns(lua_State* L) {
    lua_pushinteger(L, sqlite3_column_count(to_stmt(L)->handle));
    return 1;
}

/* Binds the value at idx; raises for a value of a type that has no SQL form. */
static int bind_at(lua_State* L, sqlite3_stmt* stmt, int n, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return sqlite3_bind_null(stmt, n);
        case LUA_TNUMBER:
            /* Lua numbers are bound as floating point, so 3 is handed over as 3.0; a column's type
               affinity may still store it as an integer. */
            return sqlite3_bind_double(stmt, n, (double)lua_tonumber(L, idx));
        case LUA_TBOOLEAN:
            return sqlite3_bind_int(stmt, n, lua_toboolean(L, idx) ? 1 : 0);
        case LUA_TSTRING: {
            size_t len;
            const char* s = lua_tolstring(L, idx, &len);
            /* SQLITE_TRANSIENT makes SQLite take its own copy, since Lua may collect the string
               before the statement runs. */
            return sqlite3_bind_text64(stmt, n, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default:
            return luaL_error(L, "cannot bind a %s value to parameter %d", luaL_typename(L, idx),
                              n);
    }
}

/* Parameters count from 1: with three of them, 1 to 3 pass while 0 and 4 raise. The check also
   ensures that the cast to int loses nothing. */
static int check_parameter(lua_State* L, SqlStmt* st, int arg) {
    lua_Integer n = luaL_checkinteger(L, arg);
    luaL_argcheck(L, n >= 1 && n <= sqlite3_bind_parameter_count(st->handle), arg,
                  "parameter index out of range");
    return (int)n;
}

static int stmt_bind(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int n = check_parameter(L, st, 2);
    lua_pushinteger(L, bind_at(L, st->handle, n, 3));
    return 1;
}

/* Binds the string's bytes as a BLOB, where bind_at would bind the same string as TEXT. */
static int stmt_bind_blob(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int n = check_parameter(L, st, 2);
    size_t len;
    const char* s = luaL_checklstring(L, 3, &len);
    lua_pushinteger(L, sqlite3_bind_blob64(st->handle, n, s, len, SQLITE_TRANSIENT));
    return 1;
}

static int stmt_bind_values(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int count = sqlite3_bind_parameter_count(st->handle);
    /* The statement itself is argument 1 and is not counted. An explicit trailing nil does count,
       so bind_values(1, nil) supplies two values. */
    int given = lua_gettop(L) - 1;
    int n, rc = SQLITE_OK;
    if (given != count)
        return luaL_error(L, "bind_values: expected %d values, got %d", count, given);
    /* Parameter n is at stack index n + 1. The loop ends at the first failing code, and bindings
       made before it stay in place. */
    for (n = 1; n <= count && rc == SQLITE_OK; n++)
        rc = bind_at(L, st->handle, n, n + 1);
    lua_pushinteger(L, rc);
    return 1;
}

static int stmt_bind_names(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int count = sqlite3_bind_parameter_count(st->handle);
    int n, rc = SQLITE_OK;
    luaL_checktype(L, 2, LUA_TTABLE);
    for (n = 1; n <= count && rc == SQLITE_OK; n++) {
        const char* name = sqlite3_bind_parameter_name(st->handle, n);
        /* Parameters written as :id or $id look up the key "id", without the prefix; the others,
           such as a plain ?, look up the integer key n. */
        if (name != NULL && (name[0] == ':' || name[0] == '$'))
            lua_getfield(L, 2, name + 1);
        else
            lua_rawgeti(L, 2, n);
        /* A key absent from the table yields nil and so binds NULL, without an error. */
        rc = bind_at(L, st->handle, n, -1);
        lua_pop(L, 1);
    }
    lua_pushinteger(L, rc);
    return 1;
}

static int stmt_bind_parameter_count(lua_State* L) {
    lua_pushinteger(L, sqlite3_bind_parameter_count(to_stmt(L)->handle));
    return 1;
}

static int stmt_bind_parameter_name(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    /* SQLite gives the name with its prefix, as in ":id", and NULL for a plain ?, which becomes
       nil. */
    const char* name = sqlite3_bind_parameter_name(st->handle, check_parameter(L, st, 2));
    if (name == NULL)
        lua_pushnil(L);
    else
        lua_pushstring(L, name);
    return 1;
}

static void require_row(lua_State* L, const SqlStmt* st) {
    if (st->last_step != SQLITE_ROW)
        luaL_error(L, "no row: the last step did not return ROW");
}

/* Columns count from 0, unlike parameters: with three columns, 0 to 2 are accepted. */
static int check_column(lua_State* L, const SqlStmt* st, int arg) {
    lua_Integer i = luaL_checkinteger(L, arg);
    luaL_argcheck(L, i >= 0 && i < sqlite3_column_count(st->handle), arg,
                  "column index out of range");
    return (int)i;
}

/* Mode 'u' pushes each column as a separate value, 'n' builds a table keyed by column name, and
   'a' builds an array. The caller must have a current row. */
static void push_row(lua_State* L, sqlite3_stmt* stmt, char mode) {
    int i, n = sqlite3_column_count(stmt);
    if (mode == 'u') {
        /* Lua guarantees only a small number of free stack slots, which a wide row could exceed. */
        luaL_checkstack(L, n, "too many columns");
        for (i = 0; i < n; i++)
            sqlmod_push_column(L, stmt, i);
        return;
    }
    lua_createtable(L, mode == 'a' ? n : 0, mode == 'n' ? n : 0);
    for (i = 0; i < n; i++) {
        if (mode == 'n') {
            lua_pushstring(L, sqlite3_column_name(stmt, i));
            sqlmod_push_column(L, stmt, i);
            /* Columns sharing a name overwrite each other: SELECT 1 AS x, 2 AS x gives {x = 2}. */
            lua_rawset(L, -3);
        } else {
            sqlmod_push_column(L, stmt, i);
            /* Column 0 goes to element 1. A NULL leaves a hole, so the length operator is not a
               reliable column count. */
            lua_rawseti(L, -2, i + 1);
        }
    }
}

/* Has to agree with what push_row left on the stack: for three columns, 3 values in mode 'u' and
   one table otherwise. */
static int row_results(sqlite3_stmt* stmt, char mode) {
    return mode == 'u' ? sqlite3_column_count(stmt) : 1;
}

static int stmt_get_value(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int i;
    require_row(L, st);
    i = check_column(L, st, 2);
    sqlmod_push_column(L, st->handle, i);
    return 1;
}

static int get_row(lua_State* L, char mode) {
    SqlStmt* st = to_stmt(L);
    require_row(L, st);
    push_row(L, st->handle, mode);
    return row_results(st->handle, mode);
}

static int stmt_get_values(lua_State* L) {
    return get_row(L, 'a');
}
static int stmt_get_uvalues(lua_State* L) {
    return get_row(L, 'u');
}
static int stmt_get_named_values(lua_State* L) {
    return get_row(L, 'n');
}

/* SQLite reports no declared type for a result column that is an expression, so NULL is an
   ordinary case here. */
static void push_text_or_nil(lua_State* L, const char* s) {
    if (s == NULL)
        lua_pushnil(L);
    else
        lua_pushstring(L, s);
}

/* Needs no current row, so column names can be read before the first step. */
static int stmt_get_name(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    push_text_or_nil(L, sqlite3_column_name(st->handle, check_column(L, st, 2)));
    return 1;
}

static int stmt_get_type(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    push_text_or_nil(L, sqlite3_column_decltype(st->handle, check_column(L, st, 2)));
    return 1;
}

/* Calls text for every column and returns the results as separate values when multiple is set, or
   else in one array, where a NULL text leaves a hole. */
static int column_texts(lua_State* L, int multiple, const char* (*text)(sqlite3_stmt*, int)) {
    SqlStmt* st = to_stmt(L);
    int i, n = sqlite3_column_count(st->handle);
    if (multiple) {
        luaL_checkstack(L, n, "too many columns");
        for (i = 0; i < n; i++)
            push_text_or_nil(L, text(st->handle, i));
        return n;
    }
    lua_createtable(L, n, 0);
    for (i = 0; i < n; i++) {
        push_text_or_nil(L, text(st->handle, i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

static int stmt_get_names(lua_State* L) {
    return column_texts(L, 0, sqlite3_column_name);
}
static int stmt_get_unames(lua_State* L) {
    return column_texts(L, 1, sqlite3_column_name);
}
static int stmt_get_types(lua_State* L) {
    return column_texts(L, 0, sqlite3_column_decltype);
}
static int stmt_get_utypes(lua_State* L) {
    return column_texts(L, 1, sqlite3_column_decltype);
}

static int stmt_get_named_types(lua_State* L) {
    SqlStmt* st = to_stmt(L);
    int i, n = sqlite3_column_count(st->handle);
    lua_createtable(L, 0, n);
    for (i = 0; i < n; i++) {
        lua_pushstring(L, sqlite3_column_name(st->handle, i));
        push_text_or_nil(L, sqlite3_column_decltype(st->handle, i));
        /* A column without a declared type stores nil, so its name does not appear as a key in the
           result. */
        lua_rawset(L, -3);
    }
    return 1;
}

/* Upvalues: 1 the statement, 2 the mode letter, 3 whether the loop's end finalizes. */
static int iterate(lua_State* L) {
    SqlStmt* st = (SqlStmt*)lua_touserdata(L, lua_upvalueindex(1));
    char mode = lua_tostring(L, lua_upvalueindex(2))[0];
    int finalize = lua_toboolean(L, lua_upvalueindex(3));
    int rc;
    if (!stmt_alive(st))
        return 0;
    /* The iterator may be resumed in another coroutine than the one that created it. */
    st->db->L = L;
    rc = step(st);
    if (rc == SQLITE_ROW) {
        push_row(L, st->handle, mode);
        return row_results(st->handle, mode);
    }
    if (rc != SQLITE_DONE)
        lua_pushstring(L, sqlite3_errmsg(sqlite3_db_handle(st->handle)));
    if (finalize) {
        sqlite3_finalize(st->handle);
        st->handle = NULL;
        sqlmod_unlink_stmt(st);
    } else {
        /* Rewinds the statement so that it can be run again, and clears last_step so that no
           finished row can be read. */
        sqlite3_reset(st->handle);
        st->last_step = 0;
    }
    /* Raised only after the cleanup, because lua_error does not return; the message pushed above
       is the error value. */
    if (rc != SQLITE_DONE)
        return lua_error(L);
    return 0;
}

/* The closure keeps the statement as an upvalue, so it cannot be collected while the loop still
   uses it. */
void sqlmod_push_iterator(lua_State* L, int idx, char mode, int finalize) {
    char letter[2] = {mode, '\0'};
    lua_pushvalue(L, idx);
    lua_pushstring(L, letter);
    lua_pushboolean(L, finalize);
    lua_pushcclosure(L, iterate, 3);
}

/* to_stmt is called just for its checks. Nothing is rewound here, so a loop left after its second
   row is continued from the third by the next iterator, unless reset is called between them. */
static int stmt_iterate(lua_State* L, char mode) {
    to_stmt(L);
    sqlmod_push_iterator(L, 1, mode, 0);
    return 1;
}

static int stmt_rows(lua_State* L) {
    return stmt_iterate(L, 'a');
}
static int stmt_nrows(lua_State* L) {
    return stmt_iterate(L, 'n');
}
static int stmt_urows(lua_State* L) {
    return stmt_iterate(L, 'u');
}

/* The rowid belongs to the connection, so an insert made through another statement of the same
   database also changes it. */
static int stmt_last_insert_rowid(lua_State* L) {
    sqlmod_push_integer(L, sqlite3_last_insert_rowid(sqlite3_db_handle(to_stmt(L)->handle)));
    return 1;
}

/* Several names share a function: data returns a table keyed by column name while idata returns an
   array, and type returns all declared types by name while get_type takes one column index. */
static const luaL_Reg stmt_methods[] = {{"step", stmt_step},
                                        {"reset", stmt_reset},
                                        {"finalize", stmt_finalize},
                                        {"isopen", stmt_isopen},
                                        {"columns", stmt_columns},
                                        {"bind", stmt_bind},
                                        {"bind_blob", stmt_bind_blob},
                                        {"bind_values", stmt_bind_values},
                                        {"bind_names", stmt_bind_names},
                                        {"bind_parameter_count", stmt_bind_parameter_count},
                                        {"bind_parameter_name", stmt_bind_parameter_name},
                                        {"get_value", stmt_get_value},
                                        {"get_values", stmt_get_values},
                                        {"get_uvalues", stmt_get_uvalues},
                                        {"get_named_values", stmt_get_named_values},
                                        {"get_name", stmt_get_name},
                                        {"get_names", stmt_get_names},
                                        {"get_unames", stmt_get_unames},
                                        {"get_type", stmt_get_type},
                                        {"get_types", stmt_get_types},
                                        {"get_utypes", stmt_get_utypes},
                                        {"get_named_types", stmt_get_named_types},
                                        /* the older names the module keeps beside those */
                                        {"idata", stmt_get_values},
                                        {"inames", stmt_get_names},
                                        {"itypes", stmt_get_types},
                                        {"data", stmt_get_named_values},
                                        {"type", stmt_get_named_types},
                                        {"rows", stmt_rows},
                                        {"nrows", stmt_nrows},
                                        {"urows", stmt_urows},
                                        {"last_insert_rowid", stmt_last_insert_rowid},
                                        {NULL, NULL}};

void sqlmod_open_stmt(lua_State* L) {
    /* A nonzero result means the metatable was just created; on a repeated call the existing one
       is only popped, so the stack stays balanced either way. */
    if (luaL_newmetatable(L, SQLSTMT_META)) {
        lua_newtable(L);
        luaL_register(L, NULL, stmt_methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, stmt_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, stmt_tostring);
        lua_setfield(L, -2, "__tostring");
    }
    lua_pop(L, 1);
}
