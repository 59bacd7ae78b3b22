// SPDX-License-Identifier: MIT
#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr char16_t Replacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One iconv descriptor per direction and thread, opened on first use and kept: opening a
// descriptor costs far more than converting a tag value.
class Converter {
  public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much as possible; returns iconv's result and advances in/out.
    size_t Step(const char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        char *src = const_cast<char *>(in);
        size_t result = iconv(cd_, &src, &inLeft, &out, &outLeft);
        in = src;
        return result;
    }

  private:
    iconv_t cd_;
};

Converter &Cp932Decoder() {
    thread_local Converter converter("UTF-16LE", "CP932");
    return converter;
}

Converter &Cp932Encoder() {
    thread_local Converter converter("CP932", "UTF-16LE");
    return converter;
}

void AppendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Length of the code page 932 character that starts with this byte.
size_t Cp932CharLength(uint8_t lead) {
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
}

// The text with every lone surrogate replaced by U+FFFD, as UTF-16LE bytes.
std::string SanitizedUtf16Le(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            put(c);
            put(text[++i]);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            put(Replacement);
        } else {
            put(c);
        }
    }
    return bytes;
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view bytes) {
    std::u16string result;
    if (bytes.empty())
        return result;
    Converter &decoder = Cp932Decoder();
    if (!decoder.Valid())
        return std::u16string(bytes.size(), Replacement);
    decoder.Reset();

    std::string buffer(bytes.size() * 2 + 8, '\0');
    const char *in = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char *out = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = decoder.Step(in, inLeft, out, outLeft);
        const size_t produced = buffer.size() - outLeft;
        for (size_t i = 0; i + 1 < produced; i += 2) {
            result.push_back(static_cast<char16_t>(static_cast<uint8_t>(buffer[i]) |
                                                   (static_cast<uint8_t>(buffer[i + 1]) << 8)));
        }
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // An invalid or truncated sequence: one replacement character for the lead byte,
        // then go on with the next byte (which may start a valid character of its own).
        result.push_back(Replacement);
        ++in;
        --inLeft;
        decoder.Reset();
    }
    return result;
}

std::string Utf16ToCp932(std::u16string_view text) {
    std::size_t unmappable = 0;
    return Utf16ToCp932(text, unmappable);
}

std::string Utf16ToCp932(std::u16string_view text, std::size_t &unmappable) {
    unmappable = 0;
    std::string result;
    if (text.empty())
        return result;
    Converter &encoder = Cp932Encoder();
    if (!encoder.Valid()) {
        unmappable = text.size();
        return std::string(text.size(), '?');
    }
    encoder.Reset();

    const std::string source = SanitizedUtf16Le(text);
    std::string buffer(source.size() + 8, '\0');
    const char *in = source.data();
    size_t inLeft = source.size();
    while (inLeft > 0) {
        char *out = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = encoder.Step(in, inLeft, out, outLeft);
        result.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A character code page 932 cannot hold: one '?' for the whole character.
        size_t skip = 2;
        if (inLeft >= 4) {
            char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(in[0]) |
                                                  (static_cast<uint8_t>(in[1]) << 8));
            if (IsHighSurrogate(unit))
                skip = 4;
        }
        if (skip > inLeft)
            skip = inLeft;
        result.push_back('?');
        ++unmappable;
        in += skip;
        inLeft -= skip;
        encoder.Reset();
    }
    return result;
}

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above U+10FFFF); each
// maximal invalid subsequence becomes one U+FFFD, as the Unicode standard recommends.
std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string result;
    result.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t b0 = static_cast<uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            result.push_back(b0);
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t c = 0;
        uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        } else {
            result.push_back(Replacement);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j < length && i + j < n; ++j) {
            const uint8_t b = static_cast<uint8_t>(bytes[i + j]);
            const uint8_t lo = j == 1 ? low : 0x80;
            const uint8_t hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi)
                break;
            c = (c << 6) | (b & 0x3F);
        }
        if (j == length) {
            AppendUtf16(result, c);
        } else {
            result.push_back(Replacement);
        }
        i += j;
    }
    return result;
}

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    const uint8_t b0 = static_cast<uint8_t>(bytes[at]);
    if (b0 < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (size_t j = 1; j < length; ++j) {
        const uint8_t b = static_cast<uint8_t>(bytes[at + j]);
        if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// Code page 932 maps no byte sequence to U+FFFD, so each one in the text is a byte not read.
std::size_t Cp932UndecodableBytes(std::string_view bytes) {
    std::size_t count = 0;
    for (char16_t c : Cp932ToUtf16(bytes))
        count += c == Replacement;
    return count;
}

std::size_t Utf8UndecodableBytes(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        count += length == 0;
        i += length == 0 ? 1 : length;
    }
    return count;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = Replacement;
        }
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

std::size_t Cp932PrefixLength(std::string_view bytes, std::size_t maxBytes) {
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t step = Cp932CharLength(static_cast<uint8_t>(bytes[position]));
        if (position + step > maxBytes)
            break;
        position += step;
    }
    return position < bytes.size() ? position : bytes.size();
}

std::size_t Utf8PrefixLength(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes.size();
    // The first byte left out must start a character; step back over at most three
    // continuation bytes to the start of the character it belongs to.
    size_t cut = maxBytes;
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<uint8_t>(bytes[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    if (cut == maxBytes || static_cast<uint8_t>(bytes[cut]) >= 0xC0)
        return cut;
    return maxBytes;  // stray continuation bytes: not inside a character, any cut will do
}
