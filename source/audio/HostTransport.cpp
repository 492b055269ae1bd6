#include "audio/HostTransport.h"

void HostTransport::setDefaults() noexcept
{
    bpm = defaultBpm;
    ppqPosition = 0.0;
    beatsPerBar = defaultBeatsPerBar;
}

void HostTransport::readBlockStart (juce::AudioPlayHead* playHead)
{
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (position.hasValue())
    {
        setDefaults();
        if (auto tempo = position->getBpm())
            bpm = (float) *tempo;
        if (auto ppq = position->getPpqPosition())
            ppqPosition = *ppq;
        if (auto signature = position->getTimeSignature())
            beatsPerBar = signature->numerator > 0 ? (double) signature->numerator : defaultBeatsPerBar;
        playing = position->getIsPlaying();
        gavePosition = true;
    }
    else if (playHead != nullptr && gavePosition)
    {
        // the transport goes on as last reported: a running one has advanced by
        // the previous block, a stopped one stays where it was
        if (! playing)
            ppqPosition = blockStartPpqPosition;
    }
    else
    {
        setDefaults();
        playing = false;
    }
    blockStartPpqPosition = ppqPosition;
}

void HostTransport::advance (int numSamples, double sampleRate) noexcept
{
    ppqPosition += (double) numSamples / sampleRate * (double) bpm / 60.0;
}
