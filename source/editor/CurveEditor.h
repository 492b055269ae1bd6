#pragma once

#include "audio/ScrubCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The SCRUBE view's drawing surface for one slot's scrub curve: time within
// the loop runs left to right, the position within the sample bottom to top,
// with the slot's waveform laid along that vertical axis. Points are moved by
// dragging, added and removed by double click; dragging a segment bends it.
// A clicked point stays selected (a light ring) and Delete or Backspace
// removes it, except the two end points; the handle under the mouse lifts.
// Edits change the processor's curve in place and run onCurveEdited, which the
// sample panel connects to the engine, so every edit is heard at once.
// Message thread only.
class CurveEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    // the plot is inset this far on every side, in pixels
    static constexpr int plotInset = 10;
    // a press this close to a point's centre takes the point, in pixels
    static constexpr float hitRadius = 10.0f;
    static constexpr float handleDiameter = 10.0f;
    // the handle under the mouse is drawn this much larger
    static constexpr float hoveredHandleDiameter = 13.0f;
    // a moved point stops this far (in x) from its neighbours, so the order never changes
    static constexpr float minPointGap = ScrubCurve::minPointGap;

    enum DragMode
    {
        notDragging = 0,
        movingPoint = 1,
        bendingSegment = 2
    };

    CurveEditor();

    // recomputes the waveform rows from `sample` and the current height
    void rebuildWaveformPeaks();

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // plot area in the component's pixels: the bounds inset by 10, never negative
    float innerWidth() const noexcept;
    float innerHeight() const noexcept;
    // where a curve point sits in the component's pixels
    juce::Point<float> pointPosition (const ScrubCurve::Point& p) const noexcept;

    // run after every edit of the curve (set by the sample panel)
    std::function<void()> onCurveEdited;
    // a right click: the sample panel opens the curve's menu
    std::function<void()> onContextMenu;
    // run before an edit may begin (mouse down, Delete) and once it is over (mouse
    // up, the point deleted): every edit lies between one pair
    std::function<void()> onEditStarted;
    std::function<void()> onEditFinished;
    // The curve shown and hit-tested: the sample panel's copy of the current
    // slot's curve, read on the message thread only.
    ScrubCurve* curve = nullptr;
    // One edit of the curve, an operation of the model.
    using CurveEdit = std::function<void (ScrubCurve&)>;
    // Makes an edit: the sample panel hands it to the processor, which edits the
    // slot's curve under its lock and gives back the result for `curve`. Unset,
    // the edit changes `curve` itself.
    std::function<void (const CurveEdit&)> editCurve;
    // the current slot's audio
    std::shared_ptr<juce::AudioBuffer<float>> sample;
    // waveform rows, bottom row first, each 0 … 1
    std::vector<float> peaks;
    int dragMode = notDragging;
    // the moved point, or the bent segment's left point
    int dragIndex = -1;
    // the point last clicked, which Delete removes; -1 for none
    int selectedIndex = -1;
    // The curve and the point the selection was made on. Another slot's curve, or
    // a restore that changed the points, leaves nothing selected.
    const ScrubCurve* selectedCurve = nullptr;
    ScrubCurve::Point selectedPoint {};
    // the handle under the mouse; -1 for none
    int hoverIndex = -1;
    float dragStartY = 0.0f;
    // a mouse press began an edit that its release ends
    bool editOpen = false;
    float dragStartCurvature = 0.0f;
    // the engine's loop position and whether it played in its last block, set by the panel's timer
    float playheadPosition = 0.0f;
    bool playheadActive = false;
    // an accepted audio file is being dragged over the panel
    bool dropHighlight = false;

private:
    int hitPoint (juce::Point<float> mouse) const;
    float timeAt (float mouseX) const noexcept;
    float valueAt (float mouseY) const noexcept;
    void applyEdit (const CurveEdit& edit);
    void curveEdited();
    // the selected point is still the one that was clicked, on the curve shown
    bool selectionIsCurrent() const;
    // repaints just the handle of point i (with room for its lifted size), if there is one
    void repaintHandle (int i);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};

// The drawn curve: a polyline over the plot with one segment per whole pixel
// column (at least 2), following the first 64 points as the engine does.
juce::Path makeCurvePath (const ScrubCurve& curve, juce::Rectangle<float> plot);

// Waveform rows of a sample: `rows` peaks (at least 1), bottom row first, each the
// largest magnitude over all channels of its stretch of frames, clamped to 0 … 1.
// Empty when there is no sample or it has no frames.
std::vector<float> computeWaveformPeaks (const juce::AudioBuffer<float>* sample, int rows);

// Pixel column of the play head for a loop position: positions outside 0 … 1
// (and values that are not numbers) rest at the nearer edge of the plot.
int playheadColumn (float position, float innerWidth) noexcept;
