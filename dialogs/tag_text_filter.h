#pragma once

class QLineEdit;

// Keeps out of an input the characters that a tag value cannot hold: a value is read back up
// to its first line feed or double quote, and a carriage return or a zero character would be
// written into the file. Typed, such a character is refused; pasted, dropped or committed by
// an input method, it becomes a space.
void KeepTagBreakersOut(QLineEdit *box);

// True for line feed, carriage return, double quote and the zero character.
bool BreaksTag(char16_t c);
