#include "platform/key_bytes.h"

namespace {

// Bytes of one escape sequence arrive together; a lone Esc is followed by nothing for a while.
constexpr std::chrono::milliseconds kEscapeSequenceGap{50};
constexpr int kMaxEscapeSequenceBytes = 32;

bool IsFinalByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// Consumes the rest of a CSI ("Esc [") or SS3 ("Esc O") sequence up to its final byte.
void SkipSequenceBody(const ByteSource& next)
{
    for (int i = 0; i < kMaxEscapeSequenceBytes; ++i) {
        const InputByte byte = next(kEscapeSequenceGap);
        if (byte.kind != Input::Byte || IsFinalByte(byte.byte)) {
            return;
        }
    }
}

// A byte after Esc that no escape sequence or Alt+key continues with: what `echo -e '\e'`
// and a hurried Esc then Enter send.
bool EndsEscape(unsigned char byte)
{
    return byte == 13 || byte == 10 || byte == 27;
}

// After a byte 27: Esc when nothing follows soon or what follows cannot continue it, else an
// escape sequence or Alt+key.
Key EscapeOrSequence(const ByteSource& next)
{
    const InputByte byte = next(kEscapeSequenceGap);
    if (byte.kind != Input::Byte || EndsEscape(byte.byte)) {
        return Key::Escape;
    }
    if (byte.byte == '[' || byte.byte == 'O') {
        SkipSequenceBody(next);
    }
    return Key::Other;
}

}  // namespace

Key KeyForByte(unsigned char byte, const ByteSource& next)
{
    switch (byte) {
    case 13:
    case 10:
        return Key::Enter;
    case 27:
        return EscapeOrSequence(next);
    case 'q':
    case 'Q':
        return Key::Q;
    default:
        return Key::Other;
    }
}
