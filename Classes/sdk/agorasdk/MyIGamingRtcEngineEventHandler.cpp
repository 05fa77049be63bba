// The voice engine's callbacks turned into JSON event texts for the scripts.
#include "sdk/agorasdk/MyIGamingRtcEngineEventHandler.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "sdk/SdkManager.h"

namespace zelframe {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// One event object: "name" first, the members the caller writes, then posted as one text.
class Event {
public:
    // Turns the reported engine callbacks into one JSON object apiece and hands the text to
    // SdkManager::onExecuteResult. A callback creates a local Event, whose constructor opens the
    // object and writes "name", adds members as key and value pairs, and finishes with post(),
    // which closes the object and passes a copy of the text on. post() has to come last and run
    // once, since nothing can be added to a closed object. The Event lives on the callback's
    // stack, so callbacks share no state here, and those with an empty body produce no text.
    explicit Event(const char* name) : json(buffer) {
        json.StartObject();
        key("name");
        json.String(name);
    }

    JsonWriter& key(const char* name) {
        // The returned writer expects exactly one value next: key("err").Int(5) adds "err":5, with
        // the comma before it written by RapidJSON. A key left without its value would spoil the
        // object.
        json.Key(name);
        return json;
    }

    JsonWriter& writer() { return json; }

    // Runs on the engine's thread: nothing may escape into it.
    void post() {
        // Has to precede GetString(), or the text would lack its closing brace.
        json.EndObject();
        try {
            SdkManager::getInstance()->onExecuteResult(
                std::string(buffer.GetString(), buffer.GetSize()));
        } catch (...) {
            // Out of memory: the event is lost, the engine's thread goes on.
        }
    }

private:
    // Must stay declared before json: members are constructed in declaration order and destroyed
    // in reverse, and the writer refers to this buffer throughout its life.
    rapidjson::StringBuffer buffer;
    JsonWriter json;
};

}  // namespace

void MyIGamingRtcEngineEventHandler::onError(int err, const char* msg) {
    Event event("agora_error");
    event.key("err").Int(err);
    // RapidJSON's String() needs a real pointer, so a null message leaves the member out instead
    // of writing a JSON null.
    if (msg != nullptr) {
        event.key("msg").String(msg);
    }
    event.post();
}

void MyIGamingRtcEngineEventHandler::onJoinChannelSuccess(const char* channel, unsigned int uid,
                                                          int elapsed) {
    Event event("agora_join_channel_success");
    if (channel != nullptr) {
        event.key("channel").String(channel);
    }
    // Zero counts as not set. With channel "a", uid 7 and elapsed 0 the text is
    // {"name":"agora_join_channel_success","channel":"a","uid":7}, so scripts must expect missing
    // members.
    if (uid != 0) {
        event.key("uid").Uint(uid);
    }
    if (elapsed != 0) {
        event.key("elapsed").Int(elapsed);
    }
    event.post();
}

void MyIGamingRtcEngineEventHandler::onRejoinChannelSuccess(const char* /*channel*/,
                                                            unsigned int /*uid*/, int /*elapsed*/) {
}

void MyIGamingRtcEngineEventHandler::onLeaveChannel(const voice::RtcStats& /*stats*/) {
    // The temporary lives until the end of the full expression, so post() still runs on a live
    // object.
    Event("agora_leave_channel").post();
}

void MyIGamingRtcEngineEventHandler::onUserJoined(unsigned int uid, int /*elapsed*/) {
    Event event("agora_user_joined");
    if (uid != 0) {
        event.key("uid").Uint(uid);
    }
    event.post();
}

void MyIGamingRtcEngineEventHandler::onUserOffline(unsigned int uid, int reason) {
    Event event("agora_user_offline");
    // Written even when 0, unlike in onUserJoined.
    event.key("uid").Uint(uid);
    event.key("reason").Int(reason);
    event.post();
}

void MyIGamingRtcEngineEventHandler::onConnectionInterrupted() {}

void MyIGamingRtcEngineEventHandler::onConnectionLost() {
    Event("agora_connection_lost").post();
}

void MyIGamingRtcEngineEventHandler::onAudioVolumeIndication(const voice::AudioVolumeInfo* speakers,
                                                             unsigned int speakerNumber,
                                                             int totalVolume) {
    Event event("agora_audio_volume_indication");
    JsonWriter& writer = event.key("speakers");
    writer.StartArray();
    // The null test sits in the loop condition, so a null list still yields an array, just an
    // empty one. Null with a count of 2 gives "speakers":[] and "speakerNumber":2; scripts should
    // go by the array's own length.
    for (unsigned int i = 0; speakers != nullptr && i < speakerNumber; ++i) {
        writer.StartObject();
        writer.Key("uid");
        writer.Uint(speakers[i].uid);
        writer.Key("volume");
        writer.Uint(speakers[i].volume);
        writer.EndObject();
    }
    writer.EndArray();
    // The count as the engine passed it, written as a signed number without wrapping.
    event.key("speakerNumber").Int64(speakerNumber);
    event.key("totalVolume").Int(totalVolume);
    event.post();
}

void MyIGamingRtcEngineEventHandler::onUserMuteAudio(unsigned int uid, bool muted) {
    Event event("agora_user_mute_audio");
    event.key("uid").Uint(uid);
    event.key("muted").Bool(muted);
    event.post();
}

void MyIGamingRtcEngineEventHandler::onAudioMixingStateChanged(int state, int errorCode) {
    Event event("agora_audior_mixing_changed");
    event.key("state").Int(state);
    event.key("errorCode").Int(errorCode);
    event.post();
}

void MyIGamingRtcEngineEventHandler::onAudioRouteChanged(int /*routing*/) {}

}  // namespace zelframe
