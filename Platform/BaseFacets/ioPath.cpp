/*
 * Converts path bytes to QString and back without losing bytes that are not valid UTF-8. The
 * decoder accepts one well-formed sequence at a time and turns a byte it rejects into a single low
 * surrogate; the encoder recognises these units and writes the byte again. This works because a
 * decoded sequence can't itself be a surrogate code point, so a lone one in decoded text stands
 * for a kept byte. The class methods are thin wrappers over this pair.
 */
#include "BaseFacets/ioPath.h"

#include <QMetaType>

#include <system_error>

namespace Velmora {

namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not valid.
std::size_t ValidSequenceLength(const std::string& bytes, std::size_t i, char32_t& codePoint)
{
    // Plain char may be signed; without the cast a byte such as 0xE2 would be negative and pass
    // the ASCII test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        codePoint = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        codePoint = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        codePoint = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected here, before the loop could read past
    // it.
    if (i + length > bytes.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    // Overlong forms must fail: C0 80 would decode to 0 and be written back as one byte, changing
    // the path. Encoded surrogates fail too, or they would be confused with the units that stand
    // for kept bytes.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Does no checking: the caller must pass a code point that is not a surrogate.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

QString Utf8BytesToQString(const std::string& bytes)
{
    QString text;
    // An upper bound: sequences of one to three bytes give one UTF-16 unit, four bytes give two.
    text.reserve(int(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = ValidSequenceLength(bytes, i, c);
        if (length == 0) {
            // Not UTF-8: keep the byte as a lone low surrogate.
            text += QChar(ushort(0xDC00 + static_cast<unsigned char>(bytes[i])));
            // Only one byte is skipped, so the bytes after it are tried again as the start of a
            // sequence.
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(ushort(c));
        }
        i += length;
    }
    return text;
}

std::string QStringToUtf8Bytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort u = text.at(i).unicode();
        // Pairs must be tested before kept bytes: U+1F480 is D83D DC80, and its second half lies
        // in the kept-byte range.
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            bytes += static_cast<char>(u - 0xDC00); // a byte kept by Utf8BytesToQString
        } else if (QChar::isSurrogate(u)) {
            // This replacement can't be reversed, so text with other stray surrogates does not
            // survive a round trip.
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, u);
        }
    }
    return bytes;
}

ioPath ioPath::FromQString(const QString& text)
{
    return ioPath(QStringToUtf8Bytes(text));
}

QString ioPath::ToQString() const
{
    return Utf8BytesToQString(m_path.native());
}

ioPath ioPath::absolute() const
{
    std::error_code error;
    std::filesystem::path result = std::filesystem::absolute(m_path, error);
    // On failure the path comes back unchanged, possibly still relative, and nothing is thrown for
    // the reported error.
    return error ? *this : ioPath(result);
}

void RegisterPathMetaTypes()
{
    qRegisterMetaType<Velmora::ioPath>("Velmora::ioPath");
    qRegisterMetaType<Velmora::PathList>("Velmora::PathList");
}

} // namespace Velmora
