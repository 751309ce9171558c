#pragma once

#include <QString>

// The first six positions of a password field as the ASCII codes of their digits in hex:
// always 12 hex digits. A missing position or a non-digit counts as the digit 0.
QString passwordHex(const QString &password);
