// SPDX-License-Identifier: MIT
#include "tag_text.h"

#include <cstdint>

// Maps field names to indexes and decides whether a tag can hold a value. TagValueProblem looks
// for a zero byte and then runs the UTF-8 check, and TagValueFailure joins its code with the
// field's name for reporting. The only data they share is the constant name table, whose order
// defines the indexes.
int TagFieldIndex(std::string_view name) {
    for (int i = 0; i < TagTextFieldCount; ++i)
        if (TagFieldNames[i] == name)
            return i;
    return -1;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t codePoint;
        uint32_t lowest;
        // Two-byte leads start at C2 because C0 and C1 could only begin overlong forms. `lowest`
        // is the smallest code point that needs this length.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, codePoint = lead & 0x1F, lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, codePoint = lead & 0x0F, lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, codePoint = lead & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // E0 80 80 passes the byte tests but gives 0, below 0x800; F4 90 80 80 gives 0x110000,
        // above the limit.
        if (codePoint < lowest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

FailureCode TagValueProblem(std::string_view value) {
    // Needs its own test, since a zero byte is valid UTF-8.
    if (value.find('\0') != std::string_view::npos)
        return FailureCode::ValueHoldsZeroByte;
    if (!IsValidUtf8(value))
        return FailureCode::ValueNotUtf8;
    return FailureCode::None;
}

Failure TagValueFailure(int field, FailureCode problem) {
    Failure failure;
    failure.code = problem;
    failure.field = TagFieldNames[field];
    return failure;
}
