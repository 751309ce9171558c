#pragma once

#include <QChar>

// Packs a zero-terminated 8-bit text into six-bit codes (code = byte AND 0x3F), most
// significant bit first, including one zero code for the terminator. 3 characters fill
// 3 bytes, 7 characters fill 6. Refuses a text of 255 characters or more (writes nothing,
// returns false).
bool packSixBit(const char *text, unsigned char *out);

// The character of a six-bit code: 1 to 26 give 'A' to 'Z', 48 to 57 give '0' to '9',
// every other code a space. Only the low 8 bits of `code` are looked at.
QChar sixBitToChar(int code);
