#pragma once

// Element and attribute names of the saved state and of user preset files.
// Hosts' projects and users' files hold these names, so they must never change.
namespace StateIDs
{
// The root of a state block or preset; the parameter state stores each
// parameter as a "PARAM" child with its "id" and "value".
inline constexpr const char* root = "PARAMETERS";
inline constexpr const char* param = "PARAM";
inline constexpr const char* paramId = "id";
inline constexpr const char* paramValue = "value";

// the factory preset last chosen, kept on the root
inline constexpr const char* presetIndex = "presetIndex";
inline constexpr const char* presetName = "presetName";

// low latency (pitch shifter out), a setting of the project kept on the root of
// host state blocks only: "1" when on, absent when off; never in presets
inline constexpr const char* lowLatency = "lowLatency";
// where gestures start from ("grid", "midi", "both"; missing: "grid") and the
// channel their notes come on (0 = any, 1 … 16), kept on the root
inline constexpr const char* trigger = "trigger";
inline constexpr const char* triggerChannel = "triggerChannel";

// MIDI learn: one "MAP" per controller binding
inline constexpr const char* midiMappings = "MIDI_MAPPINGS";
inline constexpr const char* midiMap = "MAP";
inline constexpr const char* mapController = "cc";
inline constexpr const char* mapChannel = "ch";
inline constexpr const char* mapParameter = "param";
// a note binding's note number; absent for controller bindings (and in states from before notes could be bound)
inline constexpr const char* mapNote = "note";

// The eight sample slots, each with its curve and, when it holds audio, the
// audio as base64 of a 24-bit FLAC stream.
inline constexpr const char* scrubeSlots = "SCRUBE_SLOTS";
inline constexpr const char* slot = "SLOT";
inline constexpr const char* slotIndex = "idx";
inline constexpr const char* curve = "CURVE";
inline constexpr const char* curvePoint = "PT";
inline constexpr const char* pointX = "x";
inline constexpr const char* pointY = "y";
inline constexpr const char* pointCurvature = "c";
inline constexpr const char* sampleName = "name";
inline constexpr const char* fileRate = "fileRate";
inline constexpr const char* channels = "channels";
inline constexpr const char* numSamples = "numSamples";
inline constexpr const char* flac = "flac";
// the older single-slot layout: one "CURVE" and one "SAMPLE_DATA" on the root, slot 1's
inline constexpr const char* legacySample = "SAMPLE_DATA";
} // namespace StateIDs
