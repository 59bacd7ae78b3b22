// SPDX-License-Identifier: MIT
// Decodes arbitrary bytes as code page 932 and as UTF-8 and encodes the text back: nothing
// may fail, and text that went through once must come back unchanged.
#include "codepage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const std::u16string fromUtf8 = Utf8ToUtf16(bytes);
    const std::string utf8 = Utf16ToUtf8(fromUtf8);
    if (Utf8ToUtf16(utf8) != fromUtf8)
        std::abort();

    const std::u16string fromCp932 = Cp932ToUtf16(bytes);
    const std::string cp932 = Utf16ToCp932(fromCp932);
    if (Utf16ToCp932(Cp932ToUtf16(cp932)) != cp932)
        std::abort();

    // Wide text straight from the input, lone surrogates included.
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    Utf16ToCp932(wide);
    Utf8ToUtf16(Utf16ToUtf8(wide));

    for (size_t limit : {size_t{0}, size / 2, size})
        if (Utf8PrefixLength(bytes, limit) > limit || Cp932PrefixLength(bytes, limit) > limit)
            std::abort();
    return 0;
}
