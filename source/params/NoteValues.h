#pragma once

#include <array>

// The tempo grid shared by the turntable's gesture lengths and the parameters'
// texts: index 0 "1/64 T" to 19 "2 BARS" (T = triplet, D = dotted). Lengths are
// in quarter-note beats; "1 BAR" is always 4 beats, whatever the time signature.
namespace NoteValues
{
struct NoteValue
{
    const char* name;
    float beats;
};

inline constexpr int count = 20;

inline constexpr std::array<NoteValue, count> table { {
    { "1/64 T", 1.0f / 24.0f }, { "1/64", 1.0f / 16.0f }, { "1/64 D", 3.0f / 32.0f },
    { "1/32 T", 1.0f / 12.0f }, { "1/32", 1.0f / 8.0f },  { "1/32 D", 3.0f / 16.0f },
    { "1/16 T", 1.0f / 6.0f },  { "1/16", 1.0f / 4.0f },  { "1/16 D", 3.0f / 8.0f },
    { "1/8 T", 1.0f / 3.0f },   { "1/8", 1.0f / 2.0f },   { "1/8 D", 3.0f / 4.0f },
    { "1/4 T", 2.0f / 3.0f },   { "1/4", 1.0f },          { "1/4 D", 3.0f / 2.0f },
    { "1/2 T", 4.0f / 3.0f },   { "1/2", 2.0f },          { "1/2 D", 3.0f },
    { "1 BAR", 4.0f },          { "2 BARS", 8.0f },
} };
} // namespace NoteValues
