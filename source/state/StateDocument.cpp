#include "state/StateDocument.h"
#include "state/StateIDs.h"

#if JUCE_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // What starts at a '<': markup the scanners step over whole, or a start tag.
    enum class Markup
    {
        comment,
        cdata,
        declaration, // <!DOCTYPE ...>, <!ENTITY ...>
        instruction, // <?...?>
        endTag,
        startTag
    };

    // Sets end just past the markup (for a start tag: just past its '<').
    Markup markupAt (const char* text, size_t numBytes, size_t at, size_t& end)
    {
        const auto* here = text + at;
        const auto available = numBytes - at;
        if (startsWith (here, available, "<!--"))
            return end = skipPast (text, numBytes, at + 4, "-->"), Markup::comment;
        if (startsWith (here, available, "<![CDATA["))
            return end = skipPast (text, numBytes, at + 9, "]]>"), Markup::cdata;
        if (startsWith (here, available, "<!"))
            return end = skipPast (text, numBytes, at + 2, ">"), Markup::declaration;
        if (startsWith (here, available, "<?"))
            return end = skipPast (text, numBytes, at + 2, "?>"), Markup::instruction;
        if (startsWith (here, available, "</"))
            return end = skipPast (text, numBytes, at + 2, ">"), Markup::endTag;
        end = at + 1;
        return Markup::startTag;
    }
} // namespace

namespace
{
    constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // each byte's value in the alphabet; padding for '=', invalid for everything else
    constexpr juce::uint8 padding = 64;
    constexpr juce::uint8 invalid = 255;

    struct Base64Values
    {
        juce::uint8 of[256];

        constexpr Base64Values() : of()
        {
            for (auto& value : of)
                value = invalid;
            for (int i = 0; i < 64; ++i)
                of[(unsigned char) base64Alphabet[i]] = (juce::uint8) i;
            of[(unsigned char) '='] = padding;
        }
    };

    constexpr Base64Values base64Values;

    // The same values placed where they go in a group's 24 bits, one table per
    // place, so that a group is four lookups and three ORs; padding and invalid
    // characters set a flag bit instead.
    constexpr juce::uint32 notAGroupValue = 0x80000000u;

    struct Base64Places
    {
        juce::uint32 at[4][256];

        constexpr Base64Places() : at()
        {
            for (int place = 0; place < 4; ++place)
                for (int c = 0; c < 256; ++c)
                    at[place][c] =
                        base64Values.of[c] < padding ? (juce::uint32) base64Values.of[c] << (18 - 6 * place) : notAGroupValue;
        }
    };

    constexpr Base64Places base64Places;

    // Encodes whole groups of three bytes, plus the padded last group when
    // finish is set; returns the number of characters written.
    size_t encodeBase64 (const juce::uint8* in, size_t numBytes, char* out, bool finish)
    {
        const auto* const start = out;
        size_t i = 0;
        for (; i + 3 <= numBytes; i += 3, out += 4)
        {
            const juce::uint32 bits = ((juce::uint32) in[i] << 16) | ((juce::uint32) in[i + 1] << 8) | in[i + 2];
            out[0] = base64Alphabet[bits >> 18];
            out[1] = base64Alphabet[(bits >> 12) & 63];
            out[2] = base64Alphabet[(bits >> 6) & 63];
            out[3] = base64Alphabet[bits & 63];
        }
        if (const auto left = numBytes - i; finish && left > 0)
        {
            const juce::uint32 bits = ((juce::uint32) in[i] << 16) | (left > 1 ? (juce::uint32) in[i + 1] << 8 : 0u);
            out[0] = base64Alphabet[bits >> 18];
            out[1] = base64Alphabet[(bits >> 12) & 63];
            out[2] = left > 1 ? base64Alphabet[(bits >> 6) & 63] : '=';
            out[3] = '=';
            out += 4;
        }
        return (size_t) (out - start);
    }
} // namespace

void writeBase64 (juce::OutputStream& out, const void* data, size_t numBytes)
{
    // a chunk at a time through a small buffer that stays in the cache
    constexpr size_t chunkBytes = 3 * 4096;
    char text[chunkBytes / 3 * 4];
    const auto* in = static_cast<const juce::uint8*> (data);
    for (size_t done = 0; done < numBytes; done += chunkBytes)
    {
        const auto bytes = std::min (chunkBytes, numBytes - done);
        out.write (text, encodeBase64 (in + done, bytes, text, true));
    }
}

juce::String toBase64 (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return {};
    std::vector<char> text ((numBytes + 2) / 3 * 4);
    encodeBase64 (static_cast<const juce::uint8*> (data), numBytes, text.data(), true);
    // the text is ASCII, so this is a plain copy
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool fromBase64 (const char* text, size_t numBytes, juce::MemoryBlock& destination)
{
    destination.setSize (0);
    if (numBytes % 4 != 0)
        return false; // the last group would be cut short
    // one byte of room after the end: whole groups are stored four bytes at a time
    destination.ensureSize (numBytes / 4 * 3 + 1);
    adviseLargePages (destination.getData(), destination.getSize());

    const auto* in = reinterpret_cast<const unsigned char*> (text);
    auto* out = static_cast<juce::uint8*> (destination.getData());
    size_t written = 0;
    for (size_t i = 0; i < numBytes; i += 4)
    {
        const auto bits = base64Places.at[0][in[i]] | base64Places.at[1][in[i + 1]] | base64Places.at[2][in[i + 2]] |
                          base64Places.at[3][in[i + 3]];
        if ((bits & notAGroupValue) == 0)
        {
            const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (bits << 8);
            std::memcpy (out + written, &bigEndian, 4);
            written += 3;
            continue;
        }

        const auto a = base64Values.of[in[i]], b = base64Values.of[in[i + 1]];
        const auto c = base64Values.of[in[i + 2]], d = base64Values.of[in[i + 3]];

        // a group with padding: '=' may stand third or fourth, and ends the group's bytes there
        if (a >= padding || b >= padding || c == invalid || d == invalid)
            return false;
        out[written++] = (juce::uint8) ((a << 2) | (b >> 4));
        if (c < padding)
        {
            out[written++] = (juce::uint8) ((b << 4) | (c >> 2));
            if (d < padding)
                out[written++] = (juce::uint8) ((c << 6) | d);
        }
    }
    destination.setSize (written);
    return true;
}

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        // plain ASCII, eight bytes at a time
        juce::uint64 eight = 0;
        while (i + 8 <= numBytes && (std::memcpy (&eight, bytes + i, 8), (eight & 0x8080808080808080ull) == 0))
            i += 8;
        if (i >= numBytes)
            break;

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
    if (! isValidUtf8 (utf8, numBytes))
        return false;

    int depth = 0;
    bool insideRootElement = false;
    size_t i = 0;
    while (i < numBytes)
    {
        const auto* next = static_cast<const char*> (std::memchr (utf8 + i, '<', numBytes - i));
        if (next == nullptr)
            break;
        i = (size_t) (next - utf8);

        size_t end = 0;
        const auto markup = markupAt (utf8, numBytes, i, end);
        if (markup == Markup::declaration)
            return false; // DOCTYPE or ENTITY: none of our documents has a DTD
        if (markup == Markup::endTag)
            --depth;
        if (markup != Markup::startTag)
        {
            // a processing instruction gets here only before the root (see below)
            i = end;
            continue;
        }

        if (++depth > maxElementDepth)
            return false;
        if (! insideRootElement)
        {
            insideRootElement = true;
            // No processing instruction after this, nor "<?" in a comment,
            // CDATA or attribute value: the framework's parser loops forever
            // on one followed by text inside an element, and it loses its
            // place in a malformed tag (an attribute without '=') and can
            // then meet one in what it takes for text.
            if (std::string_view (utf8 + i, numBytes - i).find ("<?") != std::string_view::npos)
                return false;
        }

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
    return true;
}

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || ! isSafeToParse (utf8, numBytes))
        return {};
    return juce::XmlDocument::parse (
        juce::String::fromUTF8 (utf8, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())));
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8));
}

namespace
{
    struct Text
    {
        const char* data = nullptr;
        size_t size = 0;
    };

    // The text of a state block, or nothing when its header is not ours.
    std::optional<Text> blockText (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= blockHeaderSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
            return {};

        // the framework reads the length as a signed number: 0x80000000 and above count as negative
        const auto storedLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (storedLength <= 0)
            return {};

        const auto available = (size_t) (sizeInBytes - blockHeaderSize);
        return Text { bytes + blockHeaderSize, juce::jmin ((size_t) storedLength, available) };
    }

    bool isXmlSpace (char c)
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    bool isXmlNameCharacter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' ||
               c == '.';
    }

    // A "flac" value taken out of the text before parsing, already decoded.
    struct LiftedValue
    {
        size_t elementIndex = 0; // among the document's elements, in document order
        juce::String tagName;
        juce::MemoryBlock bytes;
    };

    struct LiftedDocument
    {
        std::string text; // the document with each lifted value emptied
        std::vector<LiftedValue> values;
        size_t numElements = 0;
    };

    // Takes every "flac" attribute value that is base64 written without entities
    // out of the text and decodes it. Only tags this simple reading understands
    // (a name, then name="value" pairs) lose a value; the parsed result is checked
    // against what was lifted before it is used.
    LiftedDocument liftFlacValues (Text text)
    {
        LiftedDocument lifted;
        const char* const begin = text.data;
        const size_t size = text.size;
        size_t copied = 0;
        size_t i = 0;
        while (i < size)
        {
            const auto* next = static_cast<const char*> (std::memchr (begin + i, '<', size - i));
            if (next == nullptr)
                break;
            i = (size_t) (next - begin);

            size_t end = 0;
            if (markupAt (begin, size, i, end) != Markup::startTag)
            {
                i = end;
                continue;
            }

            // a start tag
            const auto elementIndex = lifted.numElements++;
            size_t j = i + 1;
            while (j < size && isXmlSpace (begin[j]))
                ++j;
            const auto nameStart = j;
            while (j < size && isXmlNameCharacter (begin[j]))
                ++j;
            bool understood = j > nameStart;
            // a name of name characters only, so plain ASCII, and never empty here
            const auto tagName = understood ? juce::String::fromUTF8 (begin + nameStart, (int) (j - nameStart)) : juce::String();

            size_t flacCount = 0, valueStart = 0, valueEnd = 0;
            bool ended = false;
            while (understood && ! ended)
            {
                while (j < size && isXmlSpace (begin[j]))
                    ++j;
                if (j >= size)
                    understood = false;
                else if (begin[j] == '>')
                    ended = true, ++j;
                else if (begin[j] == '/' && j + 1 < size && begin[j + 1] == '>')
                    ended = true, j += 2;
                else if (isXmlNameCharacter (begin[j]))
                {
                    const auto attributeStart = j;
                    while (j < size && isXmlNameCharacter (begin[j]))
                        ++j;
                    const bool isFlac = j - attributeStart == std::strlen (StateIDs::flac) &&
                                        std::memcmp (begin + attributeStart, StateIDs::flac, std::strlen (StateIDs::flac)) == 0;
                    while (j < size && isXmlSpace (begin[j]))
                        ++j;
                    if (j >= size || begin[j] != '=')
                    {
                        understood = false;
                        break;
                    }
                    ++j;
                    while (j < size && isXmlSpace (begin[j]))
                        ++j;
                    if (j >= size || (begin[j] != '"' && begin[j] != '\''))
                    {
                        understood = false;
                        break;
                    }
                    const auto* close = static_cast<const char*> (std::memchr (begin + j + 1, begin[j], size - j - 1));
                    if (close == nullptr)
                    {
                        understood = false;
                        break;
                    }
                    if (isFlac)
                    {
                        ++flacCount;
                        valueStart = j + 1;
                        valueEnd = (size_t) (close - begin);
                    }
                    j = (size_t) (close - begin) + 1;
                }
                else
                    understood = false;
            }

            if (! understood)
            {
                // leave this tag to the parser: find its end as the safety check does
                i = skipPast (begin, size, i + 1, ">");
                continue;
            }
            i = j;

            const auto valueSize = valueEnd - valueStart;
            if (flacCount != 1 || valueSize == 0 || std::memchr (begin + valueStart, '&', valueSize) != nullptr)
                continue;
            LiftedValue value { elementIndex, tagName, {} };
            if (! fromBase64 (begin + valueStart, valueSize, value.bytes))
                continue; // stays text, and is refused as text later

            lifted.text.append (begin + copied, valueStart - copied);
            copied = valueEnd;
            lifted.values.push_back (std::move (value));
        }
        lifted.text.append (begin + copied, size - copied);
        return lifted;
    }

    // Puts each lifted value back into the tree toValueTree made of the
    // emptied text, as binary data. False when the parser read the document
    // differently from the lifting.
    bool putBackLiftedValues (juce::ValueTree tree, LiftedDocument& lifted, size_t& elementIndex, size_t& nextLifted)
    {
        const auto index = elementIndex++;
        if (nextLifted < lifted.values.size() && lifted.values[nextLifted].elementIndex == index)
        {
            auto& value = lifted.values[nextLifted++];
            static const juce::Identifier flac (StateIDs::flac);
            if (tree.getType().toString() != value.tagName || tree.getProperty (flac) != juce::var (juce::String()))
                return false;
            // swapped in: setProperty would copy the stream
            tree.setProperty (flac, juce::var (juce::MemoryBlock()), nullptr);
            tree.getProperty (flac).getBinaryData()->swapWith (value.bytes);
        }

        // the tree's children are the element's, text left out
        for (auto child : tree)
            if (! putBackLiftedValues (child, lifted, elementIndex, nextLifted))
                return false;
        return true;
    }
} // namespace

juce::ValueTree readTree (const void* data, int sizeInBytes)
{
    const auto text = blockText (data, sizeInBytes);
    if (! text)
        return {};

    auto lifted = liftFlacValues (*text);
    if (! lifted.values.empty())
    {
        if (const auto xml = parse (lifted.text.data(), lifted.text.size()))
        {
            size_t elementIndex = 0, nextLifted = 0;
            const auto tree = toValueTree (*xml);
            if (putBackLiftedValues (tree, lifted, elementIndex, nextLifted) && nextLifted == lifted.values.size() &&
                elementIndex == lifted.numElements)
                return tree;
        }
        // read differently from the lifting (never with our own documents): the parser reads it all
    }

    const auto xml = parse (text->data, text->size);
    return xml != nullptr ? toValueTree (*xml) : juce::ValueTree();
}

namespace
{
    // The characters the framework's XML writer copies as they are; every other
    // one becomes an entity. Kept identical so our text matches what it writes.
    struct LegalXmlCharacters
    {
        bool is[256];

        constexpr LegalXmlCharacters() : is()
        {
            for (int c = 'a'; c <= 'z'; ++c)
                is[c] = true;
            for (int c = 'A'; c <= 'Z'; ++c)
                is[c] = true;
            for (int c = '0'; c <= '9'; ++c)
                is[c] = true;
            for (const char* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
                is[(unsigned char) *c] = true;
        }
    };

    constexpr LegalXmlCharacters legalXml;

    void writeEscapedAttribute (juce::OutputStream& out, const juce::String& text)
    {
        const char* run = text.toRawUTF8();
        for (;;)
        {
            // legal characters are copied in runs
            const char* end = run;
            while (legalXml.is[(unsigned char) *end])
                ++end;
            if (end != run)
                out.write (run, (size_t) (end - run));

            juce::CharPointer_UTF8 next (end);
            const auto character = (juce::uint32) next.getAndAdvance();
            if (character == 0)
                return;
            run = next.getAddress();

            switch (character)
            {
            case '&':
                out.write ("&amp;", 5);
                break;
            case '"':
                out.write ("&quot;", 6);
                break;
            case '>':
                out.write ("&gt;", 4);
                break;
            case '<':
                out.write ("&lt;", 4);
                break;
            default:
                out << "&#" << (int) character << ';';
                break; // line breaks too
            }
        }
    }

    void writeNode (juce::OutputStream& out, const juce::ValueTree& node)
    {
        const auto type = node.getType().toString();
        out.writeByte ('<');
        out << type;
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node.getProperty (name);
            out.writeByte (' ');
            out << name.toString();
            out.write ("=\"", 2);
            if (const auto* binary = value.getBinaryData())
                writeBase64 (out, binary->getData(), binary->getSize());
            else if (auto* streamed = dynamic_cast<StreamedValue*> (value.getObject()))
                streamed->writeTo (out);
            else
                writeEscapedAttribute (out, value.toString());
            out.writeByte ('"');
        }

        if (node.getNumChildren() == 0)
        {
            out.write ("/>", 2);
            return;
        }
        out.writeByte ('>');
        // nesting depth is bounded: restored trees come through the reader
        for (const auto& child : node)
            writeNode (out, child);
        out.write ("</", 2);
        out << type;
        out.writeByte ('>');
    }

    // The text's size when nothing needs escaping: room to write it without moving it.
    size_t plainTextSize (const juce::ValueTree& node)
    {
        size_t size = 2 * (size_t) node.getType().toString().length() + 5;
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node.getProperty (name);
            size += name.toString().getNumBytesAsUTF8() + 4;
            if (const auto* binary = value.getBinaryData())
                size += (binary->getSize() + 2) / 3 * 4;
            else if (const auto* streamed = dynamic_cast<const StreamedValue*> (value.getObject()))
                size += streamed->maximumSize();
            else if (value.isString())
                size += value.toString().getNumBytesAsUTF8();
            else
                size += 24; // a number
        }
        for (const auto& child : node)
            size += plainTextSize (child);
        return size;
    }
} // namespace

void adviseLargePages (void* data, size_t numBytes)
{
#if JUCE_LINUX
    constexpr size_t largePage = (size_t) 2 << 20;
    if (data == nullptr || numBytes < 4 * largePage)
        return;
    const auto address = reinterpret_cast<std::uintptr_t> (data);
    const auto start = (address + largePage - 1) & ~(std::uintptr_t) (largePage - 1);
    const auto end = (address + numBytes) & ~(std::uintptr_t) (largePage - 1);
    if (end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
#else
    juce::ignoreUnused (data, numBytes);
#endif
}

void writeBlock (const juce::ValueTree& document, juce::MemoryBlock& destination)
{
    destination.ensureSize ((size_t) blockHeaderSize + 64 + plainTextSize (document));
    adviseLargePages (destination.getData(), destination.getSize());
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) blockMagic);
    out.writeInt (0); // length placeholder, filled in below
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    writeNode (out, document);
    out.writeByte (0);
    out.flush();

    // length of the text without the zero byte: block size minus header and terminator
    const auto textLength = (juce::uint32) (out.getDataSize() - (size_t) blockHeaderSize - 1);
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
        if (! tree.hasProperty (name))
            tree.setProperty (name, element.getAttributeValue (i), nullptr);
    }
    // nesting depth is bounded by the reader (maxElementDepth)
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (toValueTree (*child), nullptr);
    return tree;
}

bool readFiniteNumber (const juce::var& stored, double& result)
{
    const auto value = static_cast<double> (stored);
    if (! std::isfinite (value))
        return false;
    result = value;
    return true;
}
} // namespace StateDocument
