#include "StateDocument.h"

#include <cmath>
#include <cstring>

namespace StateDocument
{
namespace
{
    bool startsWith (const char* text, size_t available, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return available >= length && std::memcmp (text, prefix, length) == 0;
    }

    // Index just past the first occurrence of terminator at or after start, or numBytes.
    size_t skipPast (const char* text, size_t numBytes, size_t start, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        for (auto i = start; i + length <= numBytes; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;
        return numBytes;
    }
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        const auto lead = bytes[i];
        size_t continuation = 0;
        if (lead < 0x80)
            continuation = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            continuation = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuation = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuation = 3;
        else
            return false;

        if (continuation > numBytes - i - 1)
            return false; // a sequence cut off by the end of the text
        for (size_t k = 1; k <= continuation; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += continuation + 1;
    }
    return true;
}

bool isSafeToParse (const char* utf8, size_t numBytes)
{
    // the framework's text classes read multi-byte sequences without checking
    // where the text ends: broken UTF-8 would make the parser read past it
    if (!isValidUtf8 (utf8, numBytes))
        return false;

    int depth = 0;
    bool insideRootElement = false;
    size_t i = 0;
    while (i < numBytes)
    {
        if (utf8[i] != '<')
        {
            ++i;
            continue;
        }

        const auto* at = utf8 + i;
        const auto available = numBytes - i;
        if (startsWith (at, available, "<!--"))
            i = skipPast (utf8, numBytes, i + 4, "-->");
        else if (startsWith (at, available, "<![CDATA["))
            i = skipPast (utf8, numBytes, i + 9, "]]>");
        else if (startsWith (at, available, "<!"))
            return false; // DOCTYPE or ENTITY: none of our documents has a DTD
        else if (startsWith (at, available, "<?"))
        {
            // only the declaration before the root: the framework's parser loops
            // forever on a processing instruction followed by text inside an element
            if (insideRootElement)
                return false;
            i = skipPast (utf8, numBytes, i + 2, "?>");
        }
        else if (startsWith (at, available, "</"))
        {
            --depth;
            i = skipPast (utf8, numBytes, i + 2, ">");
        }
        else
        {
            if (++depth > maxElementDepth)
                return false;
            insideRootElement = true;

            // find the end of the tag; a '>' inside a quoted attribute value does not end it
            char quote = 0;
            size_t j = i + 1;
            for (; j < numBytes; ++j)
            {
                const char ch = utf8[j];
                if (quote != 0)
                {
                    if (ch == quote)
                        quote = 0;
                }
                else if (ch == '"' || ch == '\'')
                    quote = ch;
                else if (ch == '>')
                {
                    if (utf8[j - 1] == '/')
                        --depth; // empty element
                    break;
                }
            }
            i = j + 1;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || !isSafeToParse (utf8, numBytes))
        return {};
    return juce::XmlDocument::parse (
        juce::String::fromUTF8 (utf8, (int)juce::jmin (numBytes, (size_t)std::numeric_limits<int>::max())));
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= blockHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    // the framework reads the length as a signed number: 0x80000000 and above count as negative
    const auto storedLength = (juce::int32)juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    const auto available = (size_t)(sizeInBytes - blockHeaderSize);
    return parse (bytes + blockHeaderSize, juce::jmin ((size_t)storedLength, available));
}

void writeBlock (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int)blockMagic);
    out.writeInt (0); // length placeholder, filled in below
    document.writeTo (out, juce::XmlElement::TextFormat().singleLine());
    out.writeByte (0);
    out.flush();

    // length of the text without the zero byte: block size minus header and terminator
    const auto textLength = (juce::uint32) (destination.getSize() - (size_t)blockHeaderSize - 1);
    auto* lengthField = static_cast<char*> (destination.getData()) + 4;
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian (textLength);
    std::memcpy (lengthField, &littleEndian, sizeof (littleEndian));
}

juce::ValueTree toValueTree (const juce::XmlElement& element)
{
    juce::ValueTree tree (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const juce::Identifier name (element.getAttributeName (i));
        if (!tree.hasProperty (name))
            tree.setProperty (name, element.getAttributeValue (i), nullptr);
    }
    // nesting depth is bounded by the reader (maxElementDepth)
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            tree.appendChild (toValueTree (*child), nullptr);
    return tree;
}

bool readFiniteNumber (const juce::var& stored, double& result)
{
    const auto value = static_cast<double> (stored);
    if (!std::isfinite (value))
        return false;
    result = value;
    return true;
}
} // namespace StateDocument
