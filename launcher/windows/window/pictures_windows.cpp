/*
 * Turns PNG resources into 32-bit pixel arrays and paints them through GDI. Loading finds the
 * bytes inside the running program, has WIC decode and convert them, and copies the result into a
 * Picture that owns its pixels, so no COM object outlives the call. Drawing works on a copy in
 * which background pixels are already replaced, because the plain SRCCOPY blit has no notion of
 * transparency.
 */
#include "launcher/windows/window/pictures_windows.h"

#include "launcher/windows/window/window_owners_windows.h"

#include <wincodec.h>

namespace {

struct ResourceBytes {
    const void* data = nullptr;
    DWORD size = 0;
};

// The returned pointer leads into the loaded program image, so nobody frees it and it stays valid
// while the program runs.
ResourceBytes FindPng(int id)
{
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(program, found);
    return loaded == nullptr ? ResourceBytes{} : ResourceBytes{LockResource(loaded), SizeofResource(program, found)};
}

// Alpha is cut at half: 0x7F123456 counts as background, 0x80123456 is drawn fully opaque. Only
// exact white matches, so 0xFFFFFFFE keeps its colour.
bool IsBackground(std::uint32_t pixel)
{
    return (pixel >> 24) < 128 || (pixel & 0xFFFFFFu) == 0xFFFFFFu;
}

// COLORREF holds red in its lowest byte and a 32-bit DIB pixel holds blue there, so the two are
// swapped: RGB(255, 128, 0) is 0x0080FF and becomes 0xFF8000.
std::uint32_t AsDibPixel(COLORREF colour)
{
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) | (static_cast<std::uint32_t>(GetGValue(colour)) << 8)
        | GetBValue(colour);
}

}  // namespace

Picture LoadPicture(int id)
{
    const ResourceBytes png = FindPng(id);
    if (png.data == nullptr) {
        return {};
    }
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    // Each step needs the object the one before it produced; || stops at the first failure, and
    // the ComRefs release whatever was obtained. The stream reads the resource bytes in place.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.ReceiveVoid()))
        || FAILED(factory->CreateStream(stream.Receive()))
        || FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(png.data)), png.size))
        || FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                                   decoder.Receive()))
        || FAILED(decoder->GetFrame(0, frame.Receive())) || FAILED(factory->CreateFormatConverter(converter.Receive()))
        || FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom))
        || FAILED(converter->GetSize(&width, &height))) {
        return {};
    }
    Picture picture{static_cast<int>(width), static_cast<int>(height),
                    std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    // A row takes width * 4 bytes without padding, which matches the vector's layout; BGRA bytes
    // read as little-endian integers give 0xAARRGGBB.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                     reinterpret_cast<BYTE*>(picture.pixels.data())))) {
        return {};
    }
    return picture;
}

void DrawPicture(HDC dc, const Picture& picture, const RECT& target, COLORREF background)
{
    if (picture.pixels.empty()) {
        return;
    }
    // Replacing before stretching lets HALFTONE blend edges with the real background colour
    // instead of white. The caller's picture stays unchanged for the next draw.
    std::vector<std::uint32_t> shown(picture.pixels);
    for (std::uint32_t& pixel : shown) {
        pixel = IsBackground(pixel) ? AsDibPixel(background) : (pixel & 0xFFFFFFu);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // Windows requires the brush origin to be set again after choosing HALFTONE, or brushes may be
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                  picture.width, picture.height, shown.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}
