/*
 * Declares each parameter's ID and display name as a pair of string constants, then lists the IDs
 * in one array whose position is the parameter's host index. The array refers to the constants
 * instead of repeating the text, so a misspelled entry fails to compile. The pairs are declared in
 * the same order as the array, from index 0 to 45, which makes the two easy to compare by eye. A
 * pair that is declared but not added to the array still compiles, so a new parameter needs both.
 */
#pragma once

// Parameter IDs and display names. The ID is the key of the parameter state,
// the editor attachments, MIDI bindings, preset files and the saved state,
// so these strings must never change.

namespace ParameterIDs
{
// Code elsewhere looks parameters up by this text, and the match is case-sensitive. Using the
// constant lets the compiler catch a typing error, where a mistyped literal would only give a null
// parameter at run time.
inline constexpr const char* onID = "on";
// Display text only, and never a lookup key. The IDs hold no spaces, so they can serve as XML
// attribute names in a flat preset document; names such as "Speed BPM" could not.
inline constexpr const char* onName = "On";
// The next six IDs alternate in host order: the speed parameters sit at indexes 1, 3 and 5, their
// refresh counterparts at 2, 4 and 6.
inline constexpr const char* speedBPMID = "speedBPM";
inline constexpr const char* speedBPMName = "Speed BPM";
inline constexpr const char* refreshBPMID = "refreshBPM";
inline constexpr const char* refreshBPMName = "Refresh BPM";
inline constexpr const char* speedSyncOnID = "speedSyncOn";
inline constexpr const char* speedSyncOnName = "Speed Sync On";
inline constexpr const char* refreshSyncOnID = "refreshSyncOn";
inline constexpr const char* refreshSyncOnName = "Refresh Sync On";
inline constexpr const char* speedFreeID = "speedFree";
inline constexpr const char* speedFreeName = "Speed Free";
inline constexpr const char* refreshFreeID = "refreshFree";
inline constexpr const char* refreshFreeName = "Refresh Free";
inline constexpr const char* modeID = "mode";
inline constexpr const char* modeName = "Mode";
inline constexpr const char* depthID = "depth";
inline constexpr const char* depthName = "Depth";
inline constexpr const char* shapeID = "shape";
inline constexpr const char* shapeName = "Shape";
inline constexpr const char* offsetID = "offset";
inline constexpr const char* offsetName = "Offset";
inline constexpr const char* inputID = "input";
inline constexpr const char* inputName = "Input";
inline constexpr const char* mixID = "mix";
inline constexpr const char* mixName = "Mix";
inline constexpr const char* outputID = "output";
inline constexpr const char* outputName = "Output";
// Loading a preset treats this ID specially: when the document does not set it in a form that
// counts for that load, the parameter is put to 0 instead of keeping its present value.
inline constexpr const char* viewModeID = "viewMode";
inline constexpr const char* viewModeName = "View Mode";
inline constexpr const char* scrubSlotID = "scrubSlot";
inline constexpr const char* scrubSlotName = "Scrub Slot";
inline constexpr const char* sampleBarsID = "sampleBars";
inline constexpr const char* sampleBarsName = "Sample Bars";
inline constexpr const char* sampleSyncID = "sampleSync";
inline constexpr const char* sampleSyncName = "Sample Sync";
inline constexpr const char* sampleTempoID = "sampleTempo";
inline constexpr const char* sampleTempoName = "Sample Tempo";
inline constexpr const char* samplePlayID = "samplePlay";
inline constexpr const char* samplePlayName = "Sample Play";
inline constexpr const char* sampleLoopID = "sampleLoop";
inline constexpr const char* sampleLoopName = "Sample Loop";
inline constexpr const char* sampleGainID = "sampleGain";
inline constexpr const char* sampleGainName = "Sample Gain";
// From here to the end the IDs come in eight groups of three: one main control, then its input and
// its output. Group g, counted from 0, starts at host index 22 + 3 * g, so the last group,
// limitThresh, starts at 43. The ID is shortened where the name is spelled out, so neither can be
// derived from the other.
inline constexpr const char* pitchAmtID = "pitchAmt";
inline constexpr const char* pitchAmtName = "Pitch Amount";
inline constexpr const char* pitchInputID = "pitchInput";
inline constexpr const char* pitchInputName = "Pitch Input";
inline constexpr const char* pitchOutputID = "pitchOutput";
inline constexpr const char* pitchOutputName = "Pitch Output";
inline constexpr const char* distortGainID = "distortGain";
inline constexpr const char* distortGainName = "Distort Gain";
inline constexpr const char* distortInputID = "distortInput";
inline constexpr const char* distortInputName = "Distort Input";
inline constexpr const char* distortOutputID = "distortOutput";
inline constexpr const char* distortOutputName = "Distort Output";
inline constexpr const char* bitcrushBitsID = "bitcrushBits";
inline constexpr const char* bitcrushBitsName = "Bitcrush Bits";
inline constexpr const char* bitcrushInputID = "bitcrushInput";
inline constexpr const char* bitcrushInputName = "Bitcrush Input";
inline constexpr const char* bitcrushOutputID = "bitcrushOutput";
inline constexpr const char* bitcrushOutputName = "Bitcrush Output";
inline constexpr const char* degradePercentID = "degradePercent";
inline constexpr const char* degradePercentName = "Degrade Percent";
inline constexpr const char* degradeInputID = "degradeInput";
inline constexpr const char* degradeInputName = "Degrade Input";
inline constexpr const char* degradeOutputID = "degradeOutput";
inline constexpr const char* degradeOutputName = "Degrade Output";
inline constexpr const char* loPassFreqID = "loPassFreq";
inline constexpr const char* loPassFreqName = "Lo Pass Freq";
inline constexpr const char* loPassInputID = "loPassInput";
inline constexpr const char* loPassInputName = "Lo Pass Input";
inline constexpr const char* loPassOutputID = "loPassOutput";
inline constexpr const char* loPassOutputName = "Lo Pass Output";
inline constexpr const char* hiPassFreqID = "hiPassFreq";
inline constexpr const char* hiPassFreqName = "Hi Pass Freq";
inline constexpr const char* hiPassInputID = "hiPassInput";
inline constexpr const char* hiPassInputName = "Hi Pass Input";
inline constexpr const char* hiPassOutputID = "hiPassOutput";
inline constexpr const char* hiPassOutputName = "Hi Pass Output";
inline constexpr const char* compThreshID = "compThresh";
inline constexpr const char* compThreshName = "Comp Thresh";
inline constexpr const char* compInputID = "compInput";
inline constexpr const char* compInputName = "Comp Input";
inline constexpr const char* compOutputID = "compOutput";
inline constexpr const char* compOutputName = "Comp Output";
inline constexpr const char* limitThreshID = "limitThresh";
inline constexpr const char* limitThreshName = "Limit Thresh";
inline constexpr const char* limitInputID = "limitInput";
inline constexpr const char* limitInputName = "Limit Input";
inline constexpr const char* limitOutputID = "limitOutput";
inline constexpr const char* limitOutputName = "Limit Output";

// Every parameter ID in host order (the index hosts address automation by).
inline constexpr const char* hostOrder[] = {
    onID,           speedBPMID,      refreshBPMID,     speedSyncOnID,    refreshSyncOnID, speedFreeID,     refreshFreeID,
    modeID,         depthID,         shapeID,          offsetID,         inputID,         mixID,           outputID,
    viewModeID,     scrubSlotID,     sampleBarsID,     sampleSyncID,     sampleTempoID,   samplePlayID,    sampleLoopID,
    sampleGainID,   pitchAmtID,      pitchInputID,     pitchOutputID,    distortGainID,   distortInputID,  distortOutputID,
    bitcrushBitsID, bitcrushInputID, bitcrushOutputID, degradePercentID, degradeInputID,  degradeOutputID, loPassFreqID,
    loPassInputID,  loPassOutputID,  hiPassFreqID,     hiPassInputID,    hiPassOutputID,  compThreshID,    compInputID,
    compOutputID,   limitThreshID,   limitInputID,     limitOutputID,
};
// Counted from the array itself, so it follows when an entry is added: 46 pointers of 8 bytes give
// 368 / 8 = 46 on a 64-bit build. This works only while hostOrder is a true array, not a pointer
// to one. The highest valid index is one less, 45.
inline constexpr int numParameters = (int) (sizeof (hostOrder) / sizeof (hostOrder[0]));
} // namespace ParameterIDs
