#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reading and writing the XML documents the plug-in keeps: the host's state
// block and preset files. Host projects and preset files come from outside, so
// the reader refuses what the framework's parser cannot take safely: it
// recurses once per element level and expands DTD entities recursively, so a
// deep or self-referencing document would overflow the stack or never finish;
// it loops forever on a processing instruction followed by text inside an
// element, and reads past the end of text whose UTF-8 is broken.
namespace StateDocument
{
// The framework's magic number for an XML state block ("VC2!" in the file).
constexpr juce::uint32 blockMagic = 0x21324356;
// magic + length field before the text
constexpr int blockHeaderSize = 8;
// Our documents nest five levels (PARAMETERS, SCRUBE_SLOTS, SLOT, CURVE, PT);
// anything much deeper is not ours.
constexpr int maxElementDepth = 32;

// True when every multi-byte sequence is complete and well-formed.
bool isValidUtf8 (const char* text, size_t numBytes);

// True when the text is valid UTF-8, has no DTD, no processing instruction after
// the root element has begun, and nests no deeper than maxElementDepth.
bool isSafeToParse (const char* utf8, size_t numBytes);

// Parses UTF-8 XML text; null when it is unsafe (see above) or does not parse.
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes);
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// The XML of a host state block: magic, 32-bit little-endian text length, text,
// zero byte. Null unless the block is larger than its header, carries the magic
// and a positive length. A length beyond the data is read up to the data's end.
std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes);

// Writes the block: the document on one line, the length field = block size - 9.
void writeBlock (const juce::XmlElement& document, juce::MemoryBlock& destination);

// The document as a value tree: attributes become properties, elements children.
// Unlike the framework's conversion, an attribute that appears twice is taken
// once (the first, as XmlElement reads it) and an attribute named "base64:..."
// stays text: the framework would keep both duplicates, so that readers and the
// next save disagree about the value, and decode the other into binary data.
juce::ValueTree toValueTree (const juce::XmlElement& element);

// A stored number, only when it is finite: "nan", "inf" or "1e999" must never
// reach a parameter, a sort or the audio thread.
bool readFiniteNumber (const juce::var& stored, double& result);
} // namespace StateDocument
