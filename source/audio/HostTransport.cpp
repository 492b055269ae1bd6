#include "audio/HostTransport.h"

#include <cmath>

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
        // where the previous block leaves the song: a running transport has
        // advanced by it, a stopped one stayed where it was
        const double carriedOnPpq = playing ? ppqPosition : blockStartPpqPosition;
        const bool carryOn = gavePosition;
        setDefaults();
        // a tempo that is no usable number counts as none, and so does one
        // beyond any host's range: the engines' sums with it must stay finite
        if (auto tempo = position->getBpm(); tempo && *tempo > 0.0 && *tempo <= maxBpm)
        {
            bpm = (float) *tempo;
            lastGivenBpm = bpm;
        }
        // A position that is no finite number counts as none. Without one (some
        // hosts give only a time in samples) the song goes on from the last
        // musical position rather than jump back to its start at every block.
        if (auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
            ppqPosition = *ppq;
        else if (carryOn)
            ppqPosition = carriedOnPpq;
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
    const double next = ppqPosition + (double) numSamples / sampleRate * (double) bpm / 60.0;
    // at the very end of the number range the position stays put rather than turn infinite
    if (std::isfinite (next))
        ppqPosition = next;
}
