// SPDX-License-Identifier: MIT
#include "text_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <vector>

// Qt's collator (ICU) and its sort keys, which compare as the collator does.
struct TextOrder::Keys {
    QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
    std::vector<QCollatorSortKey> keys;
};

TextOrder::TextOrder() : keys_(std::make_unique<Keys>()) {
    keys_->collator.setNumericMode(true);
}

TextOrder::~TextOrder() = default;

void TextOrder::reserve(int count) {
    keys_->keys.reserve(count);
}

void TextOrder::add(const QString &text) {
    keys_->keys.push_back(keys_->collator.sortKey(text));
}

int TextOrder::compare(int a, int b) const {
    return keys_->keys[a].compare(keys_->keys[b]);
}
