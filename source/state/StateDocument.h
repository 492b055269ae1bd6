#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reading and writing the XML documents the plug-in keeps: the host's state
// block and preset files. Host projects and preset files come from outside, so
// the reader refuses what the framework's parser cannot take safely: it
// recurses once per element level and expands DTD entities recursively, so a
// deep or self-referencing document would overflow the stack or never finish;
// it loops forever on a processing instruction followed by text inside an
// element, and reads past the end of text whose UTF-8 is broken.
namespace StateDocument
{
// Standard base64 (the alphabet A-Z a-z 0-9 + /, '=' padding) as the framework's
// Base64::toBase64 writes it, built in one pass.
juce::String toBase64 (const void* data, size_t numBytes);
void writeBase64 (juce::OutputStream& out, const void* data, size_t numBytes);

// Decodes base64 exactly as the framework's Base64::convertFromBase64 does,
// accepting and refusing the same texts: groups of four alphabet characters,
// '=' only third or fourth in a group (ending that group's bytes), and nothing
// else - no line breaks or spaces. Replaces destination's content; false when
// the text is refused (destination then holds an unspecified part).
bool fromBase64 (const char* text, size_t numBytes, juce::MemoryBlock& destination);

// Memory of many megabytes that is about to be written front to back: where the
// system backs such memory with large pages on request (Linux), the first
// writes then cost a small fraction of the page faults. Does nothing elsewhere
// or for small blocks.
void adviseLargePages (void* data, size_t numBytes);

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

// Reads a host state block - magic, 32-bit little-endian text length, text, zero
// byte - as a value tree. Invalid unless the block is larger than its header,
// carries the magic and a positive length, and its text parses; a length beyond
// the data is read up to the data's end. A "flac" attribute (a sample slot's audio, nearly all of a full
// state) that is base64 written without entities comes back as its decoded
// bytes, a var holding a MemoryBlock: it is decoded straight from the block and
// never passes through the XML parser, which reads text a character at a time.
// Everything else is as toValueTree (parse (text)) gives it.
juce::ValueTree readTree (const void* data, int sizeInBytes);

// A property value that writes its own text when writeBlock reaches it, held in
// a var: a slot's audio is encoded only then, one slot after another, straight
// into the block. What it writes must need no escaping (base64 does not).
class StreamedValue : public juce::ReferenceCountedObject
{
public:
    virtual void writeTo (juce::OutputStream& out) = 0;
    // an upper bound on the text's size, to reserve room for it
    virtual size_t maximumSize() const = 0;
};

// Writes a value tree as a state block: magic, length field = block size - 9,
// the document on one line after the XML declaration, zero byte. The text is
// byte for byte what the framework's createXml() and single-line writer give,
// except that a property holding binary data is written as plain base64 under
// its own name (the framework would write "base64:name" in its own encoding),
// and a StreamedValue writes itself.
// Written in runs, not character by character: a state with full sample slots
// is 140 MB of text.
void writeBlock (const juce::ValueTree& document, juce::MemoryBlock& destination);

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
