// SPDX-License-Identifier: MIT
#pragma once

#include "failure.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text list, as pasted onto rows or files one line each: the bytes of a text
// file in UTF-8, or in UTF-16 when they begin with its byte-order mark (FF FE or FE FF); a
// UTF-8 byte-order mark is dropped. Lines end at a line feed, a carriage return before it
// dropped; the last line counts without a line feed, and a list ending in a line feed has no
// empty line after it. Empty lines count (they empty a value). On error returns no value and
// sets `error`: LineNotUtf8 or LineHoldsZeroByte (with the line), or OddUtf16Length.
std::optional<std::vector<std::string>> SplitTextLines(std::string_view bytes, Failure &error);
