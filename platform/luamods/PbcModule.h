#pragma once

// Pieces shared by the protocol-buffer module's files.

#include <google/protobuf/message.h>

#include <functional>
#include <string>

extern "C" {
#include <lua.h>
}

#include "luamods/PbcState.h"

namespace luamods {

/// The string at argument arg (raises otherwise), zero bytes and all.
std::string checkString(lua_State* L, int arg);

/// Records text as the last error and returns false, text: how decode reports failures.
int decodeFailure(lua_State* L, PbcState* state, const std::string& text);

/// Raises text as it is, with no position: how encode reports failures.
int raiseText(lua_State* L, std::string text);

/// Parses len bytes into msg; false when they are no such message.
bool parseBytes(google::protobuf::Message* msg, const char* data, size_t len);

/// Parses (bytes [, length]) at arguments 2 and 3 as a `name` message into msg, reading the
/// first `length` bytes; false with decode's failure text in error.
bool parseArguments(lua_State* L, const std::string& name, google::protobuf::Message* msg,
                    std::string* error);

/// Makes a `type` message, lets fill set its fields and encodes it into bytes; false with the
/// failure's text in error (fill's own, or what protobuf threw). The message is gone on return.
bool encodeMessage(PbcState* state, const google::protobuf::Descriptor* type,
                   const std::function<bool(google::protobuf::Message*)>& fill, std::string* bytes,
                   std::string* error);

/// protobuf.pack("Type f1 f2 ...", v1, v2, ...): the bytes of a message with those fields.
int pbPack(lua_State* L);

/// protobuf.unpack("Type f1 f2 ...", bytes [, length]): the fields' values in order.
int pbUnpack(lua_State* L);

}  // namespace luamods
