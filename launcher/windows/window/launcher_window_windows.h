#pragma once

#include "launcher/core/launcher_view.h"
#include "launcher/windows/window/pictures_windows.h"
#include "launcher/windows/window/window_layout.h"
#include "launcher/windows/window/window_model.h"
#include "launcher/windows/window/window_owners_windows.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string>

// The window's class, and the id of each child control: kFirstLauncherControlId plus its
// Control; tests find the window and read its controls by these.
inline constexpr wchar_t kLauncherWindowClass[] = L"VelmoraLauncherWindow";
inline constexpr int kFirstLauncherControlId = 100;

// The launcher's one window: the folder, the port and the optional login to publish with,
// the server's address as text and as a QR code, the buttons that start and stop the server,
// and the status bar. It shows the model and reports clicks through its callbacks; whoever
// holds it changes what it shows through the view's functions. COM must be initialised on the
// thread (pictures, the folder picker), and the thread must run RunWindowMessages.
class LauncherWindow : public LauncherView {
public:
    explicit LauncherWindow(WindowModel model);
    ~LauncherWindow() override;
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    HWND Handle() const { return window_; }
    // Shows the window centred on its monitor's work area, the focus in the user box.
    void Show(int showCommand);
    // Restores, raises and activates the window; asked for by a later launcher.
    void BringToFront();

    // LauncherView. Close destroys the window without asking the model.
    ActivationBoxes Boxes() const override;
    void SetBoxText(Box box, const std::string& text) override;
    void MarkRed(Box box, bool red) override;
    void Focus(Box box) override;
    void ShowAddress(const std::string& address) override;
    void SelectAddress() override;
    void ShowStatus(const std::string& text) override;
    void ShowControls(const ControlStates& controls) override;
    void ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& title) override;
    void OpenAddress(const std::string& address) override;
    void Close() override;

    void ShowLargeQrCode();
    void ShowAbout();

    // Gives the window's keyboard handling (Tab, Esc, Enter) its messages first; true when it
    // took the message.
    bool TakeDialogMessage(MSG& message);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AddressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR id, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    HWND CreateControl(Control control, const wchar_t* type, const std::string& text, DWORD style,
                       DWORD extendedStyle = 0);
    void CreateStatusBar();
    void CreateToolTip();
    // Font, places and panels for the window's DPI now.
    void ApplyDpi();
    RECT FrameFor(int dpi) const;
    void Command(int id, int notification);
    void Notify(const NMHDR& header);
    void DrawItem(const DRAWITEMSTRUCT& item);
    HBRUSH BoxColour(HDC dc, HWND box);
    bool SetCursorFor(HWND control);
    void Call(const std::function<void()>& callback);
    HWND BoxWindow(Box box) const;

    WindowModel model_;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};  // by Control
    HWND statusBar_ = nullptr;  // one of the controls
    HWND toolTip_ = nullptr;
    HWND largeCode_ = nullptr;
    HWND lastFocus_ = nullptr;
    UniqueFont font_;
    UniqueBrush red_;
    UniqueIcon bigIcon_;
    UniqueIcon smallIcon_;
    std::array<Picture, 2> mast_;
    Picture mouse_;
    int mastFrame_ = 0;
    int dpi_ = kDesignDpi;
    bool running_ = false;
    std::array<bool, 4> redBoxes_{};  // by Box
    bool passwordShown_ = false;
};

// Runs the thread's messages until the window is gone; the exit code of WM_QUIT.
int RunWindowMessages(LauncherWindow& window);
