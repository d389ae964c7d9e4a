/*
 * Paints a QR code into a rectangle and shows one in a popup window of its own. The popup keeps
 * its own copy of the code in a heap object hung on the window's user data, from which painting
 * and sizing read it. That object is attached right after creation, before the window is sized or
 * shown, and freed when the window is destroyed. A click or Esc closes the popup from inside, so a
 * handle kept by the caller can go stale and is checked on the next call.
 */
#include "launcher/windows/window/qr_code_painting_windows.h"

#include "launcher/windows/window/window_layout.h"

#include "common/platform/windows/wide_text.h"

#include <memory>

namespace {

constexpr wchar_t kLargeCodeClass[] = L"VelmoraLargeQrCode";

// Owned by its window: attached in ShowLargeQrCode, deleted on WM_NCDESTROY.
struct LargeCode {
    QrMatrix code;
};

// Null while CreateWindowExW is still running and after WM_NCDESTROY; FitToCode and painting need
// it set.
LargeCode* CodeOf(HWND window)
{
    return reinterpret_cast<LargeCode*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window's outer rectangle for the code at its DPI, centred on centre.
RECT LargeCodeFrame(HWND window, int modules, POINT centre)
{
    const UINT dpi = GetDpiForWindow(window);
    const int side = LargeQrSide(modules, static_cast<int>(dpi));
    RECT frame{0, 0, side, side};
    // Grows the client square by the caption and borders for this DPI. Left and top usually turn
    // negative, hence the differences below.
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Right and bottom are left and top plus the full size, so an odd size loses no pixel: centre
    // 500 and width 301 give 350 to 651.
    return {centre.x - width / 2, centre.y - height / 2, centre.x - width / 2 + width, centre.y - height / 2 + height};
}

POINT CentreOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The code must be stored before this call, since its module count decides the size. Stacking
// order and activation stay as they are.
void FitToCode(HWND window, POINT centre)
{
    const RECT frame = LargeCodeFrame(window, CodeOf(window)->code.size, centre);
    SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK LargeCodeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        PaintQrCode(dc, client, CodeOf(window)->code);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_LBUTTONUP:
        DestroyWindow(window);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            DestroyWindow(window);
            return 0;
        }
        break;
    // Only the centre of the suggested rectangle is used; the size is worked out again from the
    // module count and the new DPI.
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        FitToCode(window, {(suggested->left + suggested->right) / 2, (suggested->top + suggested->bottom) / 2});
        return 0;
    }
    // The last message a window gets, so nothing can read the code afterwards. Deleting null is
    // harmless if creation failed before the object was attached.
    case WM_NCDESTROY:
        std::unique_ptr<LargeCode>(CodeOf(window)).reset();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registering happens once per process; later calls find the class and return.
void RegisterLargeCodeClass()
{
    WNDCLASSEXW type{};
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kLargeCodeClass, &type)) {
        return;
    }
    type.cbSize = sizeof(type);
    type.lpfnWndProc = LargeCodeProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
    type.lpszClassName = kLargeCodeClass;
    RegisterClassExW(&type);
}

}  // namespace

void PaintQrCode(HDC dc, const RECT& box, const QrMatrix& code)
{
    // White covers the whole box first, so the margin around the code is light and only dark
    // modules need drawing.
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const QrPlacement place = PlaceQrCode(code.size, box.right - box.left, box.bottom - box.top);
    // With no whole pixel per module the box is left white.
    if (place.modulePixels == 0) {
        return;
    }
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int step = place.modulePixels;
    for (int y = 0; y < code.size; ++y) {
        // A run of dark modules is one rectangle.
        for (int x = 0; x < code.size;) {
            if (!code.IsDark(x, y)) {
                ++x;
                continue;
            }
            // The module at x is dark, so end moves at least one past it and the outer loop always
            // advances. With a step of 3, dark modules 2 to 4 become one rectangle 9 pixels wide,
            // starting 6 pixels into the code.
            int end = x;
            while (end < code.size && code.IsDark(end, y)) {
                ++end;
            }
            const int left = box.left + place.left + x * step;
            const int top = box.top + place.top + y * step;
            const RECT run{left, top, left + (end - x) * step, top + step};
            FillRect(dc, &run, black);
            x = end;
        }
    }
}

// Returns the handle to pass back as open next time, or null when nothing is shown. An empty code
// closes a popup that is still open.
HWND ShowLargeQrCode(HWND owner, HWND open, const std::string& address, const QrMatrix& code)
{
    if (code.size == 0) {
        if (open != nullptr && IsWindow(open)) {
            DestroyWindow(open);
        }
        return nullptr;
    }
    // A live popup is reused with the new code and title, and centred on the owner again.
    HWND window = open != nullptr && IsWindow(open) ? open : nullptr;
    if (window == nullptr) {
        RegisterLargeCodeClass();
        window = CreateWindowExW(0, kLargeCodeClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 100, 100, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            return nullptr;
        }
        // The window takes ownership here; release() keeps the object alive past this statement.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(std::make_unique<LargeCode>().release()));
    }
    CodeOf(window)->code = code;
    SetWindowTextW(window, WideFromUtf8Lossy(address).c_str());
    FitToCode(window, CentreOf(owner));
    // A reused window of unchanged size would otherwise keep showing the old code.
    InvalidateRect(window, nullptr, TRUE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}
