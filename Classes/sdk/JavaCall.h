#pragma once

#include <jni.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/jni/Jni.h"

namespace zelframe {

namespace sdk {

/// One static Java call: the method is looked up when the object is made (never cached),
/// and every local reference it made is released when it goes away. The calling thread
/// may be attached from native code, where local references are never freed on their own.
class JavaCall {
public:
    /// Looks the method up; found() tells whether the lookup worked.
    JavaCall(const char* classPath, const char* method, const char* descriptor);
    ~JavaCall();
    JavaCall(const JavaCall&) = delete;
    JavaCall& operator=(const JavaCall&) = delete;

    /// Whether the method exists (a failed lookup leaves no Java exception behind).
    bool found() const { return methodFound; }

    /// A Java string argument from UTF-8 text, released with this object.
    jvalue text(const std::string& value);
    /// An int argument.
    static jvalue integer(int value);
    /// A boolean argument.
    static jvalue boolean(bool value);
    /// A float argument.
    static jvalue real(float value);
    /// A double argument.
    static jvalue number(double value);

    /// Calls a method returning void; false, doing nothing, when it was not found, and
    /// false when it threw.
    bool callVoid(std::initializer_list<jvalue> args = {});
    /// Calls a method returning boolean; `fallback` when not found or when it throws.
    bool callBoolean(bool fallback, std::initializer_list<jvalue> args = {});
    /// Calls a method returning int; `fallback` when not found or when it throws.
    int callInt(int fallback, std::initializer_list<jvalue> args = {});
    /// Calls a method returning String; nothing for null, a throw or a missing method.
    std::optional<std::string> callString(std::initializer_list<jvalue> args = {});

private:
    bool finish();

    engine::JniMethodInfo info;
    bool methodFound = false;
    const char* methodName;
    std::vector<jobject> locals;
};

}  // namespace sdk

}  // namespace zelframe
