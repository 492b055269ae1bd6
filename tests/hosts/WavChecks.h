#pragma once

#include <juce_core/juce_core.h>

// Checks on audio that a real host rendered or recorded.

// The input sine is slowed down for gestureSeconds every periodSeconds and untouched between.
int runGesturePatternCheck (const juce::File& wavFile, int channel, double periodSeconds, double gestureSeconds);

// outputChannel is inputChannel delayed by at most maxLag samples, and not silent.
int runPassThroughCheck (const juce::File& wavFile, int inputChannel, int outputChannel, int maxLag);
