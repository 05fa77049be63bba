#pragma once

namespace voice {

/// Statuses every engine operation returns: 0 success, positive errors, negative "not ready".
struct Status {
    /// The operation was accepted.
    static constexpr int Ok = 0;
    /// The operation failed for a reason not listed below.
    static constexpr int Failed = 1;
    /// An argument is empty, missing or out of range.
    static constexpr int InvalidArgument = 2;
    /// The engine is in a state that forbids the operation (already joined, nothing to pause ...).
    static constexpr int Refused = 3;
    /// `initialize` has not succeeded yet.
    static constexpr int NotInitialized = -1;
    /// The operation needs a channel and the engine is neither joining nor in one.
    static constexpr int NotInChannel = -2;
};

/// Channel profiles accepted by `setChannelProfile`.
struct ChannelProfile {
    /// Calls between a few people.
    static constexpr int Communication = 0;
    /// One or a few hosts, many listeners.
    static constexpr int LiveBroadcasting = 1;
    /// Team voice for games.
    static constexpr int Game = 2;
};

/// Ranges of the audio profile and audio scenario of `setAudioProfile`.
struct AudioProfile {
    /// Lowest accepted profile (and scenario).
    static constexpr int Min = 0;
    /// Highest accepted profile (and scenario).
    static constexpr int Max = 5;
};

/// Area code of the initialisation record meaning every area.
struct AreaCode {
    /// All areas; 0 (no area at all) is refused.
    static constexpr unsigned int Global = 0xFFFFFFFFu;
};

/// States of `onAudioMixingStateChanged`.
struct MixingState {
    /// The mixing file plays.
    static constexpr int Playing = 1;
    /// Playback is paused.
    static constexpr int Paused = 2;
    /// Playback has stopped (by `stopAudioMixing` or because every cycle has played).
    static constexpr int Stopped = 3;
};

/// Error codes of `onAudioMixingStateChanged`.
struct MixingError {
    /// No error; the state changed because it was asked to.
    static constexpr int None = 0;
    /// Every cycle has played (with state Stopped).
    static constexpr int AllLoopsCompleted = 1;
};

/// Reasons of `onUserOffline`.
struct OfflineReason {
    /// The remote user left the channel.
    static constexpr int Quit = 0;
    /// The remote user went silent for too long.
    static constexpr int Dropped = 1;
};

/// Routings of `onAudioRouteChanged`.
struct AudioRoute {
    /// Built-in loudspeaker.
    static constexpr int Speaker = 0;
    /// Wired or wireless headset.
    static constexpr int Headset = 1;
    /// Earpiece.
    static constexpr int Earpiece = 2;
};

}  // namespace voice
