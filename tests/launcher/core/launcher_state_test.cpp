// What the window shows in each state: the status line and the controls that can be used.
#include "launcher/core/launcher_state.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherState, ControlsInEachState)
{
    // StartFailed is listed twice because the state alone does not decide: before the first
    // successful start the folder box takes no typing, after it the box does. The folder picker is
    // open in both. Running and StopFailed expect the same controls, as the server is alive in
    // each.
    const struct {
        LauncherState state;
        bool startedOnce;
        ControlStates expected;  // running, folderEditable, folderPickerEnabled, loginAndPortEditable, portMarked
    } cases[] = {
        {LauncherState::Ready, false, {false, false, true, true, false}},
        {LauncherState::StartFailed, false, {false, false, true, true, false}},
        {LauncherState::Running, true, {true, false, false, false, false}},
        {LauncherState::StopFailed, true, {true, false, false, false, false}},
        {LauncherState::Stopped, true, {false, true, true, true, false}},
        {LauncherState::StartFailed, true, {false, true, true, true, false}},
        {LauncherState::PortOccupied, true, {false, true, true, true, true}},
    };
    for (const auto& c : cases) {
        const ControlStates controls = ControlsIn(c.state, c.startedOnce);
        // LauncherState is printed as its number, since a scoped enum has no stream output of its
        // own; the number tells which row failed.
        const auto name = static_cast<int>(c.state);
        EXPECT_EQ(controls.running, c.expected.running) << name;
        EXPECT_EQ(controls.folderEditable, c.expected.folderEditable) << name;
        EXPECT_EQ(controls.folderPickerEnabled, c.expected.folderPickerEnabled) << name;
        EXPECT_EQ(controls.loginAndPortEditable, c.expected.loginAndPortEditable) << name;
        EXPECT_EQ(controls.portMarked, c.expected.portMarked) << name;
    }
}

// The expected texts are written out, so a changed wording has to be changed here too. Ready takes
// its text from ControlTexts, which is why both sets are passed.
TEST(LauncherState, StatusTexts)
{
    const LauncherTexts texts = LoadLauncherTexts(true);
    const ControlTexts controlTexts = LoadControlTexts(true);
    EXPECT_EQ(StatusTextOf(LauncherState::Ready, texts, controlTexts), "HTTP服务等待启动。");
    EXPECT_EQ(StatusTextOf(LauncherState::Running, texts, controlTexts), "HTTP服务正在运行...");
    EXPECT_EQ(StatusTextOf(LauncherState::StopFailed, texts, controlTexts), "终止进程失败。");
    EXPECT_EQ(StatusTextOf(LauncherState::Stopped, texts, controlTexts), "HTTP服务已停止。");
    EXPECT_EQ(StatusTextOf(LauncherState::StartFailed, texts, controlTexts), "启动失败。");
    EXPECT_EQ(StatusTextOf(LauncherState::PortOccupied, texts, controlTexts),
              "启动失败。 (端口被占用，请修改)");
    // PortOccupied is the one status joined from two texts, so it is checked in English as well;
    // the full-width comma is part of the expected text.
    const LauncherTexts english = LoadLauncherTexts(false);
    EXPECT_EQ(StatusTextOf(LauncherState::PortOccupied, english, LoadControlTexts(false)),
              "Failed to start. (Port occupied，please change it)");
}

}  // namespace
