#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <string>

extern "C" {
#include <lua.h>
}

namespace luamods {

/// The protocol-buffer types one Lua state has registered, and its last error text.
class PbcState {
public:
    /// A pool that holds descriptor.proto ("google.protobuf.FileDescriptorSet" and the rest).
    PbcState();
    PbcState(const PbcState&) = delete;
    PbcState& operator=(const PbcState&) = delete;

    /// The state of L, created (and kept in its registry) on first use.
    static PbcState* of(lua_State* L);

    /// Adds the files of a binary FileDescriptorSet; false with lastError() set on failure.
    bool registerSet(const std::string& bytes);

    /// A registered message type by full name (a leading "." is allowed); null if unknown.
    const google::protobuf::Descriptor* findMessage(const std::string& name) const;
    /// A registered enum type by full name (a leading "." is allowed); null if unknown.
    const google::protobuf::EnumDescriptor* findEnum(const std::string& name) const;

    /// A fresh empty message of a registered type.
    google::protobuf::Message* newMessage(const google::protobuf::Descriptor* type) {
        return factory.GetPrototype(type)->New();
    }

    /// The text of the last failure of register or decode.
    const std::string& lastError() const { return lastErrorText; }
    /// Records the text of a failure.
    void setLastError(std::string text) { lastErrorText = std::move(text); }

private:
    // The factory's prototypes point into the pool, so it goes first.
    google::protobuf::DescriptorPool pool;
    google::protobuf::DynamicMessageFactory factory;
    std::string lastErrorText;
};

}  // namespace luamods
