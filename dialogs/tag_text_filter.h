// SPDX-License-Identifier: MIT
#pragma once

class QLineEdit;

// Keeps a tag value on the one line of a box: a line break shows as "↵" (U+21B5), which
// stands for a line break when the value is applied (see FromShownLine). Typed, a line feed,
// carriage return or zero character is refused; pasted, dropped or committed by an input
// method, a line feed becomes "↵" and a carriage return or zero character is dropped (a
// value holds no carriage return, and a zero byte would end the tag).
void KeepValueOnOneLine(QLineEdit *box);
