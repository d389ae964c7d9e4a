#include "launcher/windows/single_instance_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// A hidden top-level window, as the launcher's is before it shows: broadcasts reach it.
class CountingWindow {
public:
    explicit CountingWindow(const SingleInstance& instance) : instance_(instance)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CountingWindow::Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VelmoraSingleInstanceTest";
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, windowClass.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                    nullptr, windowClass.hInstance, this);
    }
    ~CountingWindow()
    {
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
    }
    CountingWindow(const CountingWindow&) = delete;
    CountingWindow& operator=(const CountingWindow&) = delete;

    HWND get() const { return window_; }
    int requests() const { return requests_; }

    // Handles this thread's messages until one request came or the patience ran out.
    void PumpUntilRequested()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (requests_ == 0 && std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<CountingWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && self->instance_.IsComeForwardRequest(message)) {
            ++self->requests_;
            BringWindowToFront(window);
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    const SingleInstance& instance_;
    HWND window_ = nullptr;
    int requests_ = 0;
};

// Needs a display: under wine windows are made through an X server (ctest runs it in Xvfb).
TEST(ComeForward, ALaterLauncherFindsTheFirstAndBringsItForward)
{
    std::optional<SingleInstance> first(std::in_place);
    ASSERT_TRUE(first->IsFirst());
    CountingWindow window(*first);
    ASSERT_NE(window.get(), nullptr);
    {
        const SingleInstance later;
        EXPECT_FALSE(later.IsFirst());
        EXPECT_FALSE(later.IsComeForwardRequest(WM_USER));
        later.AskFirstToComeForward();
    }
    window.PumpUntilRequested();
    EXPECT_EQ(window.requests(), 1);
    EXPECT_TRUE(::IsWindowVisible(window.get()));
}

TEST(SingleInstance, TheNextLauncherIsFirstOnceTheFirstHasGone)
{
    {
        const SingleInstance first;
        ASSERT_TRUE(first.IsFirst());
    }
    const SingleInstance next;
    EXPECT_TRUE(next.IsFirst());
}

}  // namespace
