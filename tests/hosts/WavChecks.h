#pragma once

#include <juce_core/juce_core.h>

// Checks on audio that a real host rendered or recorded.

// The input sine is slowed down for gestureSeconds every periodSeconds and untouched between;
// with tapeStop, each gesture is slowest at its end.
int runGesturePatternCheck (const juce::File& wavFile, int channel, double periodSeconds, double gestureSeconds, bool tapeStop);

// outputChannel is inputChannel delayed by at most maxLag samples, and not silent; a few host
// blocks of hostBlock samples may differ (xruns).
int runPassThroughCheck (const juce::File& wavFile, int inputChannel, int outputChannel, int maxLag, int hostBlock);
