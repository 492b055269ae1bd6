#pragma once

// Where the editor draws every picture, in its 1595 x 1003 design units. The
// artwork is drawn to these rectangles so that backgrounds, filmstrips and
// shadows meet exactly in the window.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace SkinLayout
{
using R = juce::Rectangle<float>;

inline constexpr float designWidth = 1595.0f;
inline constexpr float designHeight = 1003.0f;

// pixels per design unit of each family: sharp at the design size, shadows
// (blurred anyway) at half size, backgrounds at twice the size for HiDPI
inline constexpr float backgroundScale = 2.0f;
inline constexpr float filmstripScale = 1.0f;
inline constexpr float shadowScale = 0.5f;
inline constexpr float stripScale = 2.0f; // two-frame strips are small; drawn sharp at any size

// The smallest text the skin draws, in design units: 9 pixels tall in a window
// 1152 wide (9 / (1152 / 1595) = 12.5), so nothing engraved is unreadable at the
// size the window opens with.
inline constexpr float minTextHeight = 12.5f;
inline constexpr float captionHeight = 13.0f;

// The panels: the upper one (turntables in LIVE, the sample panel in SCRUBE)
// and the effect panel span the same width, so nothing moves when the view changes.
inline const R upperPanel { 30.0f, 134.0f, 1535.0f, 506.0f };
inline const R fxPanel { 30.0f, 656.0f, 1535.0f, 336.0f };
// an effect's title ends 14 units before its knob and may start this far before it
inline constexpr float fxTitleReach = 132.0f;

inline const R speedTurntable { 139.0f, 259.0f, 326.0f, 326.0f };
inline const R timeTurntable { 1129.5f, 259.0f, 326.0f, 326.0f };

inline const R speedSyncSwitch { 476.0f, 338.0f, 78.0f, 32.0f };
inline const R onSwitch { 740.0f, 456.0f, 116.0f, 47.0f };
inline const R refreshSyncSwitch { 1042.0f, 338.0f, 78.0f, 32.0f };

inline const std::array<R, 4> knobAreas { R { 556, 540, 63, 57 }, R { 698, 541, 60, 56 }, R { 838, 541, 60, 56 },
                                          R { 977, 541, 63, 56 } };
inline const std::array<const char*, 4> knobTitles { "SHAPE", "DEPTH", "MODE", "OFFSET" };

inline const std::array<R, 8> fxAreas { R { 363, 732, 54, 52 },  R { 702, 732, 49, 52 }, R { 1038, 732, 52, 52 },
                                        R { 1372, 732, 57, 52 }, R { 362, 807, 55, 53 }, R { 702, 807, 49, 53 },
                                        R { 1038, 807, 52, 53 }, R { 1372, 807, 57, 53 } };
inline const std::array<const char*, 8> fxTitles { "PITCH",   "DISTORT", "BITCRUSH", "DEGRADE",
                                                   "LO PASS", "HI PASS", "COMP",     "LIMIT" };

inline const std::array<R, 3> sliderAreas { R { 229, 904, 244, 80 }, R { 679, 904, 238, 80 }, R { 1123, 904, 244, 80 } };
inline const std::array<R, 3> sliderShadowAreas { R { 220.5f, 790.5f, 356, 222 }, R { 653.5f, 715.5f, 364, 297 },
                                                  R { 1095.5f, 789.5f, 360, 223 } };
inline const std::array<const char*, 3> sliderTitles { "INPUT", "MIX", "OUTPUT" };

inline const R staticShadowArea { -162.5f, -38.5f, 1920.0f, 1080.0f };

// value labels (black text, 20 units high) in the order of the editor's slider table
inline const std::array<R, 17> valueLabels { R { 230, 224, 144, 20 },    R { 1221.5f, 224, 143, 20 }, R { 552.5f, 510, 71, 20 },
                                             R { 692.5f, 509, 71, 20 },  R { 831.5f, 509, 71, 20 },   R { 971.5f, 510, 71, 20 },
                                             R { 351.5f, 694, 71, 20 },  R { 691, 695, 70, 20 },      R { 1030, 694, 70, 20 },
                                             R { 1369, 694, 70, 20 },    R { 351.5f, 874, 71, 20 },   R { 690.5f, 874, 71, 20 },
                                             R { 1029.5f, 874, 71, 20 }, R { 1368.5f, 874, 71, 20 },  R { 133, 930, 71, 20 },
                                             R { 576, 930, 71, 20 },     R { 1020, 930, 70, 20 } };
inline constexpr int firstFxLabel = 6; // effect knobs and sliders are in both views
inline constexpr int firstSliderLabel = 14;

// taskbar and view switch
inline const R taskbar { 535.6f, 33.5f, 524.4f, 43.7f };
inline constexpr float taskbarDesignWidth = 524.4f;
inline const std::array<float, 6> taskbarEdges { 0.0f, 45.6f, 81.7f, 443.5f, 484.8f, 524.4f }; // burger|save|box|prev|next
inline const R viewToggle { 1424.5f, 59.5f, 133.0f, 27.0f };
inline const R viewToggleShadow { 1355.5f, 28.5f, 320.0f, 133.0f };

// sample panel (SCRUBE view)
inline const std::array<float, 8> slotX { 355.5f, 466.5f, 577.5f, 688.5f, 798.5f, 908.5f, 1019.5f, 1129.5f };
inline constexpr float slotY = 285.5f, slotW = 104.0f, slotH = 35.0f;
inline const R loadButton { 62.5f, 413.5f, 245, 55 };
inline const R playButton { 1287.5f, 448.5f, 245, 62 };
inline const R muteButton { 1287.5f, 532.5f, 245, 62 };
inline const R syncSwitch { 1292.5f, 379.5f, 122, 22 };
inline const R loopSwitch { 1417.5f, 379.5f, 123, 22 };
inline const R syncShadow { 1228.5f, 346.5f, 300, 133 };
inline const R loopShadow { 1347.5f, 345.5f, 321, 137 };
inline const R barsKnob { 75.5f, 537.5f, 71, 56 };
inline const R tempoKnob { 212.5f, 537.5f, 69, 56 };
inline const R barsField { 75.5f, 602.5f, 71, 22 };
inline const R tempoField { 212.5f, 602.5f, 69, 22 };
inline const R fileNameField { 53.5f, 369.5f, 267, 33 };
inline const R curveEditor { 375.5f, 354.5f, 844, 269 };
} // namespace SkinLayout
