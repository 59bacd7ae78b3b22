// SPDX-License-Identifier: MIT
#include "text_order.h"

#include <windows.h>

#include <QByteArray>

#include <vector>

// The system's own sort keys for Japan. They are byte strings, compared byte by byte: Qt's
// QCollatorSortKey keeps them in a QString and compares them as 16-bit units, which on a
// little-endian machine weighs each pair of bytes by its second byte first and so puts "Zed"
// after kana while "abc" comes before.
struct TextOrder::Keys {
    std::vector<QByteArray> keys;
};

TextOrder::TextOrder() : keys_(std::make_unique<Keys>()) {}

TextOrder::~TextOrder() = default;

void TextOrder::reserve(int count) {
    keys_->keys.reserve(count);
}

void TextOrder::add(const QString &text) {
    constexpr DWORD Flags = LCMAP_SORTKEY | SORT_DIGITSASNUMBERS;
    const auto source = reinterpret_cast<LPCWSTR>(text.utf16());
    const int length = int(text.size());
    QByteArray key;
    // An empty text (which the system does not key) and a text the system cannot key keep an
    // empty key: they sort before every other.
    const int size =
        length > 0 ? LCMapStringEx(L"ja-JP", Flags, source, length, nullptr, 0, nullptr, nullptr, 0)
                   : 0;
    if (size > 0) {
        key.resize(size);
        const int written =
            LCMapStringEx(L"ja-JP", Flags, source, length, reinterpret_cast<LPWSTR>(key.data()),
                          size, nullptr, nullptr, 0);
        key.resize(written > 0 ? written : 0);
    }
    keys_->keys.push_back(std::move(key));
}

int TextOrder::compare(int a, int b) const {
    return keys_->keys[a].compare(keys_->keys[b]);
}
