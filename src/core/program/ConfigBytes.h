#pragma once

// The encoding of the settings file: UTF-8, where a byte that is no part of
// valid UTF-8 (a line an older editor saved in Latin-1) is read as a
// character of its own and written back as the same byte. Valid lines are
// thus read and written exactly as they are, whatever other lines hold.

#include <wx/strconv.h>

class ConfigBytesConv : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override;
    wxMBConv* Clone() const override { return new ConfigBytesConv; }
};

// The character a stray byte (0x80-0xFF) is read as: a lone low surrogate,
// which valid UTF-8 never gives.
constexpr wchar_t ConfigStrayByteChar(unsigned char byte)
{
    return wchar_t(0xDC00 + byte);
}
