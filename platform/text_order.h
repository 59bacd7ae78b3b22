// SPDX-License-Identifier: MIT
#pragma once

// The order of texts Japanese users expect: the system's collation for Japan (kana by their
// reading whatever the script, Latin letters before kana), with numbers inside texts by their
// value so that "2" comes before "10". Each text is given a sort key once; a sort then
// compares keys as often as it needs.

#include <QString>

#include <memory>

class TextOrder {
  public:
    TextOrder();
    ~TextOrder();
    TextOrder(const TextOrder &) = delete;
    TextOrder &operator=(const TextOrder &) = delete;

    // Room for `count` keys.
    void reserve(int count);
    // Adds the key of `text`; keys are numbered from 0 in the order they were added.
    void add(const QString &text);
    // Less than, equal to or greater than 0 as the text of key `a` sorts before, with or
    // after the text of key `b`.
    int compare(int a, int b) const;

  private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};
