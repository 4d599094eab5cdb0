#pragma once

// Result codes of COM and Media Foundation that the stand-in returns; their system texts are in
// platform/SystemErrorText.cpp.
#include "platform/WinTypes.h"

namespace Velora {

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000Bu);

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

constexpr HRESULT MF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D36B1u);
constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2u);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0xC00D36B4u);
constexpr HRESULT MF_E_NOTACCEPTING = static_cast<HRESULT>(0xC00D36B5u);
constexpr HRESULT MF_E_NOT_INITIALIZED = static_cast<HRESULT>(0xC00D36B6u);
constexpr HRESULT MF_E_NO_MORE_TYPES = static_cast<HRESULT>(0xC00D36B9u);
constexpr HRESULT MF_E_UNSUPPORTED_SERVICE = static_cast<HRESULT>(0xC00D36BAu);
constexpr HRESULT MF_E_UNEXPECTED = static_cast<HRESULT>(0xC00D36BBu);
constexpr HRESULT MF_E_INVALIDTYPE = static_cast<HRESULT>(0xC00D36BDu);
constexpr HRESULT MF_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0xC00D36BEu);
constexpr HRESULT MF_E_INVALIDINDEX = static_cast<HRESULT>(0xC00D36BFu);
constexpr HRESULT MF_E_UNSUPPORTED_SCHEME = static_cast<HRESULT>(0xC00D36C3u);
constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = static_cast<HRESULT>(0xC00D36C4u);
constexpr HRESULT MF_E_UNSUPPORTED_TIME_FORMAT = static_cast<HRESULT>(0xC00D36C5u);
constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = static_cast<HRESULT>(0xC00D36C8u);
constexpr HRESULT MF_E_NO_SAMPLE_DURATION = static_cast<HRESULT>(0xC00D36C9u);
constexpr HRESULT MF_E_INVALID_STREAM_DATA = static_cast<HRESULT>(0xC00D36CBu);
constexpr HRESULT MF_E_NOT_FOUND = static_cast<HRESULT>(0xC00D36D5u);
constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = static_cast<HRESULT>(0xC00D36E6u);
constexpr HRESULT MF_E_END_OF_STREAM = static_cast<HRESULT>(0xC00D3E84u);
constexpr HRESULT MF_E_SHUTDOWN = static_cast<HRESULT>(0xC00D3E85u);
constexpr HRESULT MF_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0xC00D3E98u);
constexpr HRESULT MF_E_TOPO_CODEC_NOT_FOUND = static_cast<HRESULT>(0xC00D5212u);

} // namespace Velora
