// Diagnostic lines for service calls the dispatcher refused.
#include "sdk/ServiceLog.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <mutex>

namespace zelframe {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

ServiceLog::Sink& sink() {
    static ServiceLog::Sink instance;
    return instance;
}

void emit(const std::string& text) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        sink()("[SERVICE] " + text);
    }
}

// Why a parameter text gives no strings, or "" when it is a JSON array.
std::string paramsProblem(const std::string& params) {
    rapidjson::Document doc;
    doc.Parse(params.data(), params.size());
    if (doc.HasParseError()) {
        return std::string("; the parameter text does not parse: ") +
               rapidjson::GetParseError_En(doc.GetParseError()) + " (at offset " +
               std::to_string(doc.GetErrorOffset()) + ")";
    }
    if (!doc.IsArray()) {
        return "; the parameter text is not a JSON array";
    }
    for (const auto& element : doc.GetArray()) {
        if (!element.IsString()) {
            return "; elements that are not strings are skipped";
        }
    }
    return "";
}

}  // namespace

void ServiceLog::setSink(Sink newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(newSink);
}

bool ServiceLog::enabled() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    return static_cast<bool>(sink());
}

void ServiceLog::invokeRefused(const std::string& method, const std::string& params,
                               const char* need, size_t got) {
    if (!enabled()) {
        return;
    }
    const std::string call = "invoke(\"" + method + "\") returned false: ";
    if (*need == '\0') {
        emit(call + "no such method");
        return;
    }
    emit(call + "it needs " + need + ", the parameters gave " + std::to_string(got) +
         paramsProblem(params));
}

void ServiceLog::unknownCallId(int id) {
    if (!enabled()) {
        return;
    }
    emit("callfunc(" + std::to_string(id) +
         ") returned nothing: no service has this id (101-106 account, 1101-1108 push, "
         "1301-1313 map, 1401-1419 voice)");
}

}  // namespace zelframe
