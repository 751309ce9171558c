#include "protocol/sixbit.h"

#include <cstring>

namespace {

constexpr int SixBitCodeBits = 6;
constexpr unsigned char SixBitCodeMask = 0x3F;

// The length is counted in one byte, and a text of 255 characters or more is refused; the
// callers pack 3 or 7.
constexpr std::size_t RefusedLength = 255;

// The character ranges of the AIS six-bit set that the locator's call sign uses.
constexpr int FirstLetterCode = 1; // 'A'
constexpr int LastLetterCode = 26; // 'Z'
constexpr int LetterOffset = 64;   // code + 64 = 'A' to 'Z'
constexpr int FirstDigitCode = 48; // '0', the code is the character itself
constexpr int LastDigitCode = 57;  // '9'

} // namespace

// The codes of the text, six bits each, run on from byte to byte with the most significant bit
// first. The terminator's zero code follows them, but it only adds a byte of its own when it
// starts one, that is after a multiple of four characters: bits it would leave in a byte that a
// character already began are zero anyway. Three characters thus fill exactly 3 bytes and seven
// exactly 6, the sizes of the manufacturer ID and call sign fields.
bool packSixBit(const char *text, unsigned char *out)
{
    const std::size_t length = std::strlen(text);
    if (length >= RefusedLength)
        return false;

    const std::size_t characterBytes = (length * SixBitCodeBits + 7) / 8;
    const std::size_t terminatorBytes = length % 4 == 0 ? 1 : 0;
    std::memset(out, 0, characterBytes + terminatorBytes);

    std::size_t bit = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char code = static_cast<unsigned char>(text[i]) & SixBitCodeMask;
        for (int b = SixBitCodeBits - 1; b >= 0; --b, ++bit) {
            if ((code >> b) & 1)
                out[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
    }
    return true;
}

QChar sixBitToChar(int code)
{
    const int low = code & 0xFF;
    if (low >= FirstLetterCode && low <= LastLetterCode)
        return QChar(low + LetterOffset);
    if (low >= FirstDigitCode && low <= LastDigitCode)
        return QChar(low);
    return QLatin1Char(' ');
}
