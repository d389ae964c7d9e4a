/*
 * Builds the launcher's window from plain Win32 controls and turns its messages into calls of the
 * model's callbacks. The constructor creates everything at the window's current DPI, Show places
 * and reveals it, and RunWindowMessages then pumps messages until the window is destroyed. Input
 * goes through Procedure to OnMessage and on to Command, Notify or DrawItem, while the public
 * setters change the controls and the state that later painting reads. A Control's number ties
 * together its command id, its slot in controls_ and its design rectangle. The window belongs to
 * the thread that created it, and window_ is null once it is gone.
 */
#include "launcher/windows/window/launcher_window_windows.h"

#include "launcher/windows/window/qr_code_painting_windows.h"
#include "launcher/core/qr_matrix.h"
#include "launcher/windows/window/system_dialogs_windows.h"
#include "launcher/windows/window/window_resources.h"

#include "common/platform/windows/wide_text.h"

#include <commctrl.h>

#include <utility>

namespace {

// Without a sizing border or a maximise box the user cannot resize the window, so the layout
// changes only with the DPI.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExtendedStyle = WS_EX_CONTROLPARENT;
constexpr UINT_PTR kMastTimer = 1;
// Removing the subclass takes the same procedure and id as setting it.
constexpr UINT_PTR kAddressSubclass = 1;
constexpr COLORREF kMarkColour = RGB(255, 0, 0);

int IdOf(Control control)
{
    // Consecutive ids in the order of the enum: the control with value 3 gets
    // kFirstLauncherControlId + 3. Command and DrawItem compare against the same sum.
    return kFirstLauncherControlId + static_cast<int>(control);
}

std::size_t IndexOf(Control control)
{
    return static_cast<std::size_t>(control);
}

void RegisterWindowClass(HINSTANCE program)
{
    WNDCLASSEXW type{};
    if (GetClassInfoExW(program, kLauncherWindowClass, &type)) {
        return;
    }
    type.cbSize = sizeof(type);
    type.lpfnWndProc = DefWindowProcW;  // replaced by the window's own once it knows its object
    type.hInstance = program;
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour's number plus one stands in for a brush here, so there is nothing to delete.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kLauncherWindowClass;
    RegisterClassExW(&type);
}

std::wstring TextOf(HWND control)
{
    // One more than the length leaves room for the NUL. The reported length may be larger than the
    // text, so the count really copied decides the final size: "abc" takes a buffer of 4 and ends
    // at 3, an empty box takes 1 and ends at 0.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

UniqueIcon LoadProgramIcon(int side)
{
    // Loaded without LR_SHARED, the icon belongs to the caller and has to be destroyed, which
    // UniqueIcon sees to.
    return UniqueIcon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELMORA_WINDOW_ICON), IMAGE_ICON, side, side, 0)));
}

}  // namespace

LauncherWindow::LauncherWindow(WindowModel model)
    : model_(std::move(model)),
      red_(CreateSolidBrush(kMarkColour)),
      mast_{LoadPicture(VELMORA_MAST_PICTURE_1), LoadPicture(VELMORA_MAST_PICTURE_2)},
      mouse_(LoadPicture(VELMORA_MOUSE_PICTURE))
{
    // The status bar and the tooltip are common controls, whose classes have to be registered
    // before the windows are created.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&classes);
    HINSTANCE program = GetModuleHandleW(nullptr);
    RegisterWindowClass(program);
    // The size given here is provisional; Show sets the one that fits the DPI and the frame.
    window_ = CreateWindowExW(kWindowExtendedStyle, kLauncherWindowClass, WideFromUtf8Lossy(model_.texts.title).c_str(),
                              kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr,
                              nullptr, program, nullptr);
    // Handle() then stays null, which the caller has to check before using the window.
    if (window_ == nullptr) {
        return;
    }
    // The object is stored before the procedure is swapped, so that Procedure finds it from its
    // first message on. Windows keeps this address from now on, so the object must not move while
    // the window exists.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LauncherWindow::Procedure));
    dpi_ = static_cast<int>(GetDpiForWindow(window_));
    CreateControls();
    CreateStatusBar();
    CreateToolTip();
    // Last, because it places and gives fonts to the controls, the status bar and the tooltip,
    // which all have to exist by now.
    ApplyDpi();
}

LauncherWindow::~LauncherWindow()
{
    Close();
}

HWND LauncherWindow::CreateControl(Control control, const wchar_t* type, const std::string& text, DWORD style,
                                   DWORD extendedStyle)
{
    // Created with no size at all; ApplyDpi gives each control its place.
    HWND created = CreateWindowExW(extendedStyle, type, WideFromUtf8Lossy(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                   0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(control))),
                                   GetModuleHandleW(nullptr), nullptr);
    controls_[IndexOf(control)] = created;
    return created;
}

void LauncherWindow::CreateControls()
{
    // Created in the order that Tab walks.
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    // Without ES_AUTOHSCROLL an edit box takes no more text than fits its width.
    const DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL;
    const WindowTexts& texts = model_.texts;
    const WindowValues& values = model_.values;
    CreateControl(Control::FolderLabel, L"STATIC", texts.folderLabel, label);
    // Read-only from the start; ShowControls later decides whether it can be typed into.
    CreateControl(Control::Folder, L"EDIT", values.folder, edit | ES_READONLY, WS_EX_CLIENTEDGE);
    CreateControl(Control::FolderButton, L"BUTTON", "...", WS_TABSTOP | BS_PUSHBUTTON);
    CreateControl(Control::UserLabel, L"STATIC", texts.userLabel, label);
    CreateControl(Control::User, L"EDIT", values.user, edit, WS_EX_CLIENTEDGE);
    CreateControl(Control::PasswordLabel, L"STATIC", texts.passwordLabel, label);
    HWND password = CreateControl(Control::Password, L"EDIT", values.password, edit | ES_PASSWORD, WS_EX_CLIENTEDGE);
    SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
    CreateControl(Control::RevealButton, L"BUTTON", "*", WS_TABSTOP | BS_PUSHBUTTON);
    CreateControl(Control::PortLabel, L"STATIC", texts.portLabel, label);
    // ES_NUMBER only holds back typed characters: pasted text may contain others and the box may
    // be empty, so Boxes can return a port that is no number.
    CreateControl(Control::Port, L"EDIT", values.port, edit | ES_NUMBER, WS_EX_CLIENTEDGE);
    CreateControl(Control::AddressLabel, L"STATIC", texts.addressLabel, label);
    HWND address = CreateControl(Control::Address, L"EDIT", model_.address, edit | ES_READONLY | ES_CENTER);
    // A double click in an edit box is not reported to its parent, so the address box needs a
    // procedure in front of its own.
    SetWindowSubclass(address, &LauncherWindow::AddressProcedure, kAddressSubclass, reinterpret_cast<DWORD_PTR>(this));
    CreateControl(Control::Activate, L"BUTTON", texts.activateCaption, WS_TABSTOP | BS_PUSHBUTTON);
    CreateControl(Control::Stop, L"BUTTON", texts.stopCaption, WS_TABSTOP | BS_PUSHBUTTON);
    // Activate and Stop are shown one at a time; ShowControls swaps them.
    ShowWindow(controls_[IndexOf(Control::Stop)], SW_HIDE);
    // Without SS_NOTIFY a static control lets the mouse through to the window behind it: no click
    // would arrive, and SetCursorFor would not see the control.
    CreateControl(Control::Mast, L"STATIC", "", SS_OWNERDRAW | SS_NOTIFY);
    CreateControl(Control::QrCode, L"STATIC", "", SS_OWNERDRAW | SS_NOTIFY);
    CreateControl(Control::ContextMenuButton, L"BUTTON", "", BS_OWNERDRAW);
}

void LauncherWindow::CreateStatusBar()
{
    // Placed like every other control rather than by its own idea of its height.
    statusBar_ = CreateControl(Control::StatusBar, STATUSCLASSNAMEW, "", CCS_NORESIZE | CCS_NOPARENTALIGN);
    // The panels exist before their texts; ApplyDpi gives them their widths.
    const std::array<int, 3> edges = {kStatusPanelEdges[0], kStatusPanelEdges[1], -1};
    SendMessageW(statusBar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    ShowStatus(model_.texts.status);
    const std::wstring publisher = WideFromUtf8Lossy(model_.texts.publisher);
    // Panel 2 is the publisher's and panel 1 the status text's, which ShowStatus replaces.
    SendMessageW(statusBar_, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(publisher.c_str()));
}

void LauncherWindow::CreateToolTip()
{
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // Not const, as lpszText takes a pointer to writable text; it has to live until the tool is
    // added below.
    std::wstring hint = WideFromUtf8Lossy(model_.texts.menuHint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself, so the message loop has none to pass on.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[IndexOf(Control::ContextMenuButton)]);
    tool.lpszText = hint.data();
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Runs once at the end of construction and again whenever the window's DPI changes. Sizes are
// scaled from the design values each time, not from the current ones, so rounding does not add up
// over several changes.
void LauncherWindow::ApplyDpi()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi_));
    // The message font comes back already sized for this DPI and must not be scaled again.
    UniqueFont font(CreateFontIndirectW(&metrics.lfMessageFont));
    // The status bar has a slot in controls_ too, so this loop also places it.
    for (std::size_t index = 0; index < controls_.size(); ++index) {
        const PixelRect place = ScaleRect(DesignRect(static_cast<Control>(index)), dpi_);
        MoveWindow(controls_[index], place.left, place.top, place.width, place.height, TRUE);
        SendMessageW(controls_[index], WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    SendMessageW(toolTip_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    // The last edge of -1 lets the third panel run to the right end of the bar.
    const std::array<int, 3> edges = {ScaleToDpi(kStatusPanelEdges[0], dpi_), ScaleToDpi(kStatusPanelEdges[1], dpi_),
                                      -1};
    SendMessageW(statusBar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    font_ = std::move(font);  // the controls no longer use the old one

    const int bigSide = GetSystemMetricsForDpi(SM_CXICON, static_cast<UINT>(dpi_));
    const int smallSide = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi_));
    UniqueIcon big = LoadProgramIcon(bigSide);
    UniqueIcon small = LoadProgramIcon(smallSide);
    // As with the font, the window gets the new icons before the assignments below destroy the old
    // ones.
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

RECT LauncherWindow::FrameFor(int dpi) const
{
    // The client area starts at 0, 0 and the adjustment moves the edges outwards, so left and top
    // usually turn negative. Callers take right - left and bottom - top as the outer size.
    RECT frame{0, 0, ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi)};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExtendedStyle, static_cast<UINT>(dpi));
    return frame;
}

void LauncherWindow::Show(int showCommand)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT frame = FrameFor(dpi_);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const RECT& work = monitor.rcWork;
    // Centred in the work area, which leaves out the taskbar: with a work area from 80 to 1920 and
    // a width of 640, the left edge is 80 + (1840 - 640) / 2 = 680.
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    Focus(Box::User);
}

void LauncherWindow::BringToFront()
{
    // SW_SHOW alone would leave a minimised window minimised.
    if (IsIconic(window_)) {
        ShowWindow(window_, SW_RESTORE);
    }
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

// Destroys the window without asking closeRequested, unlike WM_CLOSE. A second call does nothing,
// since window_ is cleared when the window goes; the destructor relies on that.
void LauncherWindow::Close()
{
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

HWND LauncherWindow::BoxWindow(Box box) const
{
    switch (box) {
    case Box::Folder:
        return controls_[IndexOf(Control::Folder)];
    case Box::User:
        return controls_[IndexOf(Control::User)];
    case Box::Password:
        return controls_[IndexOf(Control::Password)];
    case Box::Port:
        return controls_[IndexOf(Control::Port)];
    }
    return nullptr;
}

ActivationBoxes LauncherWindow::Boxes() const
{
    // Filled by position, so the order has to match the members of ActivationBoxes: folder, user,
    // password, port.
    return {Utf8FromWideLossy(TextOf(BoxWindow(Box::Folder))), Utf8FromWideLossy(TextOf(BoxWindow(Box::User))),
            Utf8FromWideLossy(TextOf(BoxWindow(Box::Password))), Utf8FromWideLossy(TextOf(BoxWindow(Box::Port)))};
}

void LauncherWindow::SetBoxText(Box box, const std::string& text)
{
    SetWindowTextW(BoxWindow(box), WideFromUtf8Lossy(text).c_str());
}

void LauncherWindow::ShowAddress(const std::string& address)
{
    model_.address = address;
    // Kept in the model because the code is painted later, in DrawItem, and is also handed to the
    // enlarged view.
    model_.qrCode = EncodeQrCode(address);
    SetWindowTextW(controls_[IndexOf(Control::Address)], WideFromUtf8Lossy(address).c_str());
    InvalidateRect(controls_[IndexOf(Control::QrCode)], nullptr, FALSE);
    // The handle may be left over from an enlarged code the user has closed, hence IsWindow. An
    // open one follows the new address, but none is opened from here.
    if (largeCode_ != nullptr && IsWindow(largeCode_)) {
        largeCode_ = ::ShowLargeQrCode(window_, largeCode_, model_.address, model_.qrCode);
    }
}

void LauncherWindow::SelectAddress()
{
    HWND address = controls_[IndexOf(Control::Address)];
    // An edit box normally hides its selection while it lacks the focus, so the focus comes first.
    SetFocus(address);
    SendMessageW(address, EM_SETSEL, 0, -1);
}

void LauncherWindow::ShowStatus(const std::string& text)
{
    // The converted text is a temporary that lives until SendMessageW has returned.
    SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(WideFromUtf8Lossy(text).c_str()));
}

void LauncherWindow::ShowControls(const ControlStates& controls)
{
    // Remembered for Command, where Esc acts only while the server runs.
    running_ = controls.running;
    HWND stop = controls_[IndexOf(Control::Stop)];
    HWND activate = controls_[IndexOf(Control::Activate)];
    if (running_) {
        ShowWindow(activate, SW_HIDE);
        ShowWindow(stop, SW_SHOW);
        // Setting a timer with an id already in use restarts it, so repeated calls while running
        // do not add a second one.
        SetTimer(window_, kMastTimer, kMastIntervalMs, nullptr);
    } else {
        // Shown before the focus moves, so that the focus goes to a visible button.
        ShowWindow(activate, SW_SHOW);
        // The focus leaves with the button.
        if (GetFocus() == stop) {
            SetFocus(activate);
        }
        ShowWindow(stop, SW_HIDE);
        KillTimer(window_, kMastTimer);
    }
    EnableWindow(controls_[IndexOf(Control::FolderButton)], controls.folderPickerEnabled);
    // Read-only rather than disabled: the text can still be selected and copied.
    SendMessageW(BoxWindow(Box::Folder), EM_SETREADONLY, !controls.folderEditable, 0);
    for (Box box : {Box::User, Box::Password, Box::Port}) {
        SendMessageW(BoxWindow(box), EM_SETREADONLY, !controls.loginAndPortEditable, 0);
    }
}

void LauncherWindow::ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text)
{
    ::ShowMessage(window_, icon, caption, text);
}

std::optional<std::string> LauncherWindow::PickFolder(const std::string& title)
{
    return ::PickFolder(window_, title);
}

void LauncherWindow::OpenAddress(const std::string& address)
{
    ::OpenAddress(window_, address);
}

void LauncherWindow::MarkRed(Box box, bool red)
{
    // Only the flag changes here; the repaint makes the box ask for its colours, and BoxColour
    // answers from the flag.
    redBoxes_[static_cast<std::size_t>(box)] = red;
    InvalidateRect(BoxWindow(box), nullptr, TRUE);
}

void LauncherWindow::Focus(Box box)
{
    SetFocus(BoxWindow(box));
}

void LauncherWindow::ShowLargeQrCode()
{
    largeCode_ = ::ShowLargeQrCode(window_, largeCode_, model_.address, model_.qrCode);
}

void LauncherWindow::ShowAbout()
{
    ShowMessage(MessageIcon::Information, model_.texts.aboutCaption, model_.texts.aboutText);
}

bool LauncherWindow::TakeDialogMessage(MSG& message)
{
    // IsDialogMessageW gives a plain window the keys of a dialog, such as Tab between the controls
    // and Esc. After the window is gone window_ is null, and messages still in the queue go the
    // normal way.
    return window_ != nullptr && IsDialogMessageW(window_, &message);
}

void LauncherWindow::Call(const std::function<void()>& callback)
{
    // Calling an empty std::function throws, so a callback left unset simply means that nothing
    // happens.
    if (callback) {
        callback();
    }
}

void LauncherWindow::Command(int id, int notification)
{
    // IsDialogMessageW turns Esc into this command. With no server running it does nothing, and
    // the window stays open.
    if (id == IDCANCEL) {
        // Esc stops a running server, as the Stop button's key.
        if (running_) {
            Call(model_.on.stop);
        }
        return;
    }
    if (id == IdOf(Control::QrCode) || id == IdOf(Control::Mast)) {
        if (notification == STN_CLICKED) {
            id == IdOf(Control::QrCode) ? Call(model_.on.qrCode) : ShowAbout();
        }
        return;
    }
    // Edit boxes send WM_COMMAND as well, for instance on each change of their text; only button
    // clicks go further.
    if (notification != BN_CLICKED) {
        return;
    }
    if (id == IdOf(Control::Activate)) {
        Call(model_.on.activate);
    } else if (id == IdOf(Control::Stop)) {
        Call(model_.on.stop);
    } else if (id == IdOf(Control::FolderButton)) {
        Call(model_.on.folderButton);
    } else if (id == IdOf(Control::ContextMenuButton)) {
        Call(model_.on.contextMenuButton);
    } else if (id == IdOf(Control::RevealButton)) {
        passwordShown_ = !passwordShown_;
        HWND password = BoxWindow(Box::Password);
        // Character 0 turns the masking off. The text itself is unchanged, so Boxes returns the
        // same password either way.
        SendMessageW(password, EM_SETPASSWORDCHAR, passwordShown_ ? 0 : L'*', 0);
        InvalidateRect(password, nullptr, TRUE);
    }
}

void LauncherWindow::Notify(const NMHDR& header)
{
    // A click counts on whichever panel it lands, and a double click counts too.
    if (header.hwndFrom == statusBar_ && (header.code == NM_CLICK || header.code == NM_DBLCLK)) {
        Call(model_.on.publisherLink);
    }
}

void LauncherWindow::DrawItem(const DRAWITEMSTRUCT& item)
{
    const auto face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (item.CtlID == static_cast<UINT>(IdOf(Control::QrCode))) {
        PaintQrCode(item.hDC, item.rcItem, model_.qrCode);
    } else if (item.CtlID == static_cast<UINT>(IdOf(Control::Mast))) {
        // The timer invalidates without erasing, so the previous frame is wiped here before the
        // next is drawn.
        FillRect(item.hDC, &item.rcItem, face);
        DrawPicture(item.hDC, mast_[static_cast<std::size_t>(mastFrame_)], item.rcItem, GetSysColor(COLOR_BTNFACE));
    } else if (item.CtlID == static_cast<UINT>(IdOf(Control::ContextMenuButton))) {
        // A flat tool button: raised only while pressed.
        RECT area = item.rcItem;
        FillRect(item.hDC, &area, face);
        if ((item.itemState & ODS_SELECTED) != 0) {
            DrawEdge(item.hDC, &area, BDR_SUNKENOUTER, BF_RECT);
        }
        const int side = ScaleToDpi(kMouseSide, dpi_);
        // Centres the picture: in an area from 0 to 32 with a side of 20, left is (0 + 32 - 20) /
        // 2 = 6 and the right edge 26.
        const int left = (area.left + area.right - side) / 2;
        const int top = (area.top + area.bottom - side) / 2;
        DrawPicture(item.hDC, mouse_, {left, top, left + side, top + side}, GetSysColor(COLOR_BTNFACE));
    }
}

HBRUSH LauncherWindow::BoxColour(HDC dc, HWND box)
{
    for (Box each : {Box::Folder, Box::User, Box::Password, Box::Port}) {
        if (BoxWindow(each) == box && redBoxes_[static_cast<std::size_t>(each)]) {
            // This colours the strip behind the characters and the returned brush the rest of the
            // box; with only one of them the box would show two colours.
            SetBkColor(dc, kMarkColour);
            return red_.get();
        }
    }
    // Null means not marked, and OnMessage leaves the colours to the default handling.
    return nullptr;
}

bool LauncherWindow::SetCursorFor(HWND control)
{
    const wchar_t* shape = nullptr;
    // The whole status bar shows the hand, just as Notify takes a click anywhere on it.
    if (control == controls_[IndexOf(Control::QrCode)] || control == statusBar_) {
        shape = MAKEINTRESOURCEW(32649);  // IDC_HAND
    } else if (control == controls_[IndexOf(Control::Mast)]) {
        shape = MAKEINTRESOURCEW(32651);  // IDC_HELP
    }
    if (shape == nullptr) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, shape));
    return true;
}

LRESULT CALLBACK LauncherWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<LauncherWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The object is null again once WM_NCDESTROY has been handled, so a late message goes to the
    // default handling.
    return self == nullptr ? DefWindowProcW(window, message, wParam, lParam) : self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK LauncherWindow::AddressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                  UINT_PTR, DWORD_PTR self)
{
    if (message == WM_LBUTTONDBLCLK) {
        reinterpret_cast<LauncherWindow*>(self)->Call(reinterpret_cast<LauncherWindow*>(self)->model_.on.addressDoubleClick);
        // Not passed on, so the edit box does not select the word under the pointer.
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // A subclass has to be removed before its window is gone, and this is the window's last
        // message.
        RemoveWindowSubclass(window, &LauncherWindow::AddressProcedure, kAddressSubclass);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT LauncherWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        Notify(*reinterpret_cast<const NMHDR*>(lParam));
        return 0;
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    // A read-only edit box asks with WM_CTLCOLORSTATIC and a writable one with WM_CTLCOLOREDIT, so
    // both are needed for a mark to show in either state.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = BoxColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
            return reinterpret_cast<LRESULT>(brush);
        }
        break;
    case WM_SETCURSOR:
        if (SetCursorFor(reinterpret_cast<HWND>(wParam))) {
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kMastTimer) {
            // Exactly one of the two frames is shown at any time.
            mastFrame_ = 1 - mastFrame_;
            InvalidateRect(controls_[IndexOf(Control::Mast)], nullptr, FALSE);
        }
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // When the focus is on none of this window's controls, the one remembered earlier is
            // kept.
            lastFocus_ = focus != nullptr && IsChild(window_, focus) ? focus : lastFocus_;
        } else if (lastFocus_ != nullptr) {
            SetFocus(lastFocus_);
        }
        // Not handed to DefWindowProcW, which would put the focus on the window itself in place of
        // the control.
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        ApplyDpi();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // Only the suggested position is taken. The size is worked out from the design again, so
        // that the client area fits the controls ApplyDpi has just placed.
        const RECT frame = FrameFor(dpi_);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        // The callback can answer false to keep the window open for now; without a callback it
        // closes at once.
        if (!model_.on.closeRequested || model_.on.closeRequested()) {
            DestroyWindow(window_);
        }
        return 0;
    case WM_DESTROY:
        KillTimer(window_, kMastTimer);
        // Ends the loop in RunWindowMessages, and the 0 becomes its result.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // Cleared before the last default handling, so that Close and TakeDialogMessage no longer
        // touch a dead handle; from here on only the local copy is valid.
        HWND gone = std::exchange(window_, nullptr);
        SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        return DefWindowProcW(gone, message, wParam, lParam);
    }
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

int RunWindowMessages(LauncherWindow& window)
{
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A message taken as a dialog key has already been translated and dispatched, so handling
        // it again would deliver it twice.
        if (window.TakeDialogMessage(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
