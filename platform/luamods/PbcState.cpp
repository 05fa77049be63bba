// The protocol-buffer types one Lua state has registered.
#include "luamods/PbcState.h"

#include <google/protobuf/descriptor.pb.h>

#include <new>
#include <set>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace luamods {
namespace {

const char* const kRegistryKey = "zel.pbc.state";

// Lua owns the memory, so only the destructor runs and nothing is deleted.
int destroyState(lua_State* L) {
    auto* state = static_cast<PbcState*>(lua_touserdata(L, 1));
    state->~PbcState();
    return 0;
}

// Joins the errors of one file build into a single line, separated by "; ".
class Collector : public google::protobuf::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& element,
                  const google::protobuf::Message*, ErrorLocation,
                  const std::string& message) override {
        if (!text.empty())
            text += "; ";
        text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
    }
    std::string text;
};

// The pool stores names without the leading dot: ".a.B" is looked up as "a.B".
std::string withoutDot(const std::string& name) {
    return !name.empty() && name[0] == '.' ? name.substr(1) : name;
}

// proto3 parsers refuse string fields that are not UTF-8, but scripts put any bytes in them
// (GBK text among them) and pbc peers take those bytes as they are: such fields are held as
// bytes, which read and write the same wire form. Map keys stay strings (bytes may not key).
void acceptAnyBytes(google::protobuf::DescriptorProto& message) {
    const bool mapEntry = message.options().map_entry();
    for (auto& field : *message.mutable_field()) {
        if (field.type() == google::protobuf::FieldDescriptorProto::TYPE_STRING &&
            !(mapEntry && field.number() == 1))
            field.set_type(google::protobuf::FieldDescriptorProto::TYPE_BYTES);
    }
    for (auto& nested : *message.mutable_nested_type())
        acceptAnyBytes(nested);
}

// The module's own .proto parser writes "extensions 10 to max" (and "reserved 10 to max") as
// a range ending at -1; libprotobuf wants the end, one past the largest field number.
void openEndedRanges(google::protobuf::DescriptorProto& message) {
    const int end = google::protobuf::FieldDescriptor::kMaxNumber + 1;
    for (auto& range : *message.mutable_extension_range()) {
        if (range.end() == -1)
            range.set_end(end);
    }
    for (auto& range : *message.mutable_reserved_range()) {
        if (range.end() == -1)
            range.set_end(end);
    }
    for (auto& nested : *message.mutable_nested_type())
        openEndedRanges(nested);
}

}  // namespace

PbcState::PbcState() : factory(&pool) {
    // descriptor.proto's messages are known from the start, as in the original module:
    // scripts decode descriptor sets, and the module's .proto parser writes them.
    google::protobuf::FileDescriptorProto builtIn;
    google::protobuf::FileDescriptorProto::descriptor()->file()->CopyTo(&builtIn);
    pool.BuildFile(builtIn);
}

PbcState* PbcState::of(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    auto* state = static_cast<PbcState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (state != nullptr)
        return state;
    void* memory = lua_newuserdata(L, sizeof(PbcState));
    // Constructed before __gc is attached, so the finalizer cannot meet raw memory. The registry
    // entry then keeps the object alive.
    state = new (memory) PbcState();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, destroyState);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    return state;
}

bool PbcState::registerSet(const std::string& bytes) {
    google::protobuf::FileDescriptorSet set;
    if (!set.ParseFromString(bytes)) {
        lastErrorText = "not a binary FileDescriptorSet";
        return false;
    }
    for (auto& file : *set.mutable_file()) {
        for (auto& message : *file.mutable_message_type())
            openEndedRanges(message);
        if (file.syntax() == "proto3") {
            for (auto& message : *file.mutable_message_type())
                acceptAnyBytes(message);
        }
    }
    // Files come in any order: add each once all its dependencies are in the pool.
    std::vector<const google::protobuf::FileDescriptorProto*> pending;
    for (const auto& file : set.file()) {
        if (pool.FindFileByName(file.name()) == nullptr)
            pending.push_back(&file);
    }
    while (!pending.empty()) {
        std::vector<const google::protobuf::FileDescriptorProto*> waiting;
        for (const auto* file : pending) {
            bool ready = true;
            for (const auto& dependency : file->dependency()) {
                if (pool.FindFileByName(dependency) == nullptr)
                    ready = false;
            }
            if (!ready) {
                waiting.push_back(file);
                continue;
            }
            if (pool.FindFileByName(file->name()) != nullptr)
                continue;  // listed twice
            Collector errors;
            if (pool.BuildFileCollectingErrors(*file, &errors) == nullptr) {
                lastErrorText =
                    errors.text.empty() ? file->name() + ": cannot be built" : errors.text;
                return false;
            }
        }
        if (waiting.size() == pending.size()) {
            const auto* file = waiting.front();
            for (const auto& dependency : file->dependency()) {
                if (pool.FindFileByName(dependency) != nullptr)
                    continue;
                bool later = false;
                for (const auto* other : waiting)
                    later = later || other->name() == dependency;
                lastErrorText = file->name() + ": " +
                                (later ? "circular dependency on " : "missing dependency ") +
                                dependency;
                break;
            }
            return false;
        }
        pending.swap(waiting);
    }
    return true;
}

const google::protobuf::Descriptor* PbcState::findMessage(const std::string& name) const {
    return pool.FindMessageTypeByName(withoutDot(name));
}

const google::protobuf::EnumDescriptor* PbcState::findEnum(const std::string& name) const {
    return pool.FindEnumTypeByName(withoutDot(name));
}

}  // namespace luamods
