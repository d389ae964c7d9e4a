// The launcher's flow without a window or a process: a view that records what it is told and
// answers as a person would, a runner that stands for the server, and a real config.ini.
#include "launcher/core/config_file.h"
#include "launcher/core/launcher_controller.h"
#include "launcher/core/server_address.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using velmora::test::ReadFileText;
using velmora::test::TempFolder;

namespace {

// Compared as text and never run: RecordingRunner starts no process, so nothing has to exist at
// this path.
constexpr char kServerProgram[] = "/opt/velmora/velmoraconsole";

// Turns a Box into an index for the four-element arrays below. The enumerators have to lie in 0 to
// 3, as operator[] on std::array does not check its range; a further box needs longer arrays.
std::size_t IndexOf(Box box)
{
    return static_cast<std::size_t>(box);
}

// Records what the controller shows and answers the messages and the folder picker as the test
// says. Close stands for a window that asks again whether it may close, as the Qt window does.
class RecordingView : public LauncherView {
public:
    // Keeps its own copies of the strings, so a test can compare them after the controller's call
    // has returned.
    struct Message {
        MessageIcon icon;
        std::string caption;
        std::string text;
    };

    // Filled by position in the order folder, user, password, port, which has to match the members
    // of ActivationBoxes. All four values have the same type, so two of them swapped would still
    // compile and tests would run with mixed-up boxes.
    ActivationBoxes Boxes() const override
    {
        return {Text(Box::Folder), Text(Box::User), Text(Box::Password), Text(Box::Port)};
    }
    void SetBoxText(Box box, const std::string& text) override { boxes[IndexOf(box)] = text; }
    void MarkRed(Box box, bool red) override { redBoxes[IndexOf(box)] = red; }
    void Focus(Box box) override { focus = box; }
    void ShowAddress(const std::string& shown) override { address = shown; }
    void SelectAddress() override { addressSelected = true; }
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowControls(const ControlStates& shown) override { controls = shown; }
    // Records the message first and then runs whileShown before it returns. The callback therefore
    // sees the view exactly as the controller left it when the message came up, before any step
    // that follows the message.
    void ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text) override
    {
        messages.push_back({icon, caption, text});
        if (whileShown) {
            whileShown();
        }
    }
    // The title is recorded even when folderToPick is empty, so a cancelled picker still counts as
    // shown.
    std::optional<std::string> PickFolder(const std::string& title) override
    {
        pickerTitles.push_back(title);
        return folderToPick;
    }
    void OpenAddress(const std::string& opened) override { openedAddresses.push_back(opened); }
    // Calls back into the controller while the controller is still inside its own call to Close,
    // because askToClose leads to CloseRequested. The answer is recorded: true means that the
    // window would really have closed, false that its request was refused.
    void Close() override { closesLetThrough.push_back(askToClose ? askToClose() : true); }

    const std::string& Text(Box box) const { return boxes[IndexOf(box)]; }
    bool IsRed(Box box) const { return redBoxes[IndexOf(box)]; }

    std::array<std::string, 4> boxes;
    std::array<bool, 4> redBoxes{};
    // Empty until the controller sets a focus, which lets a test tell "no focus set" from any real
    // box, and reset it between two steps.
    std::optional<Box> focus;
    std::string address;
    bool addressSelected = false;
    std::string status;
    ControlStates controls;
    std::vector<Message> messages;
    std::vector<std::string> pickerTitles;
    std::vector<std::string> openedAddresses;
    std::vector<bool> closesLetThrough;  // one per Close: whether the window's own request passed

    std::optional<std::string> folderToPick;  // nothing: the picker is cancelled
    std::function<void()> whileShown;         // runs while a message is on screen
    // Set by the Launcher constructor to ask its controller's CloseRequested; without it a Close
    // counts as let through.
    std::function<bool()> askToClose;
};

// Stands for the server: records each start and stop; the test ends it.
class RecordingRunner : public ServerRunner {
public:
    // The launch is recorded even when the start is set to fail, so launches counts attempts, not
    // running servers. onStart runs before running is updated and before the controller learns the
    // result, so it sees what the controller did ahead of the start.
    bool Start(const ServerLaunch& launch) override
    {
        launches.push_back(launch);
        if (onStart) {
            onStart();
        }
        running = !startFails;
        return !startFails;
    }
    bool IsRunning() const override { return running; }
    // Only counts the request and leaves running as it is. A test ends the server in two steps: it
    // sets running to false, then calls ServerStopped or ServerEnded on the controller.
    void Stop() override { ++stopRequests; }

    std::vector<ServerLaunch> launches;
    int stopRequests = 0;
    bool running = false;
    bool startFails = false;
    std::function<void()> onStart;
};

// Goes through u8string because path::string() uses the platform's narrow encoding, which on
// Windows need not be UTF-8. In C++20 u8string holds char8_t, so its bytes are copied one by one
// into a std::string.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A controller over the recording view and runner, config.ini in a folder of its own.
class Launcher {
public:
    // The controller member is already constructed when this body writes config.ini, so stored
    // settings can reach a test only because they are read later, in Open. Without a config no
    // file is written at all, which is a different start from an empty file.
    explicit Launcher(const std::optional<std::string>& config = std::nullopt)
    {
        if (config) {
            folder_.WriteFile("config.ini", *config);
        }
        // The lambda holds this, so a Launcher has to stay where it was built; a copy or a move
        // would leave the view asking the old object.
        view.askToClose = [this] { return controller.CloseRequested(); };
    }

    std::string ConfigFile() const { return Utf8(folder_.path() / "config.ini"); }
    // A config.ini that does not exist reads as "", which is what the tests compare with when
    // nothing may have been saved.
    std::string ConfigContent() const { return ReadFileText(folder_.path() / "config.ini"); }

    // Opened on folder, then Activate with the port as given and no login.
    void Start(const std::string& folder = "/srv/share", const std::string& port = "8080")
    {
        // Open comes first because it fills the port box itself, from config.ini or with the
        // default, and would overwrite a port set before it.
        controller.Open(folder);
        view.SetBoxText(Box::Port, port);
        controller.Activate();
    }

private:
    // Declared ahead of the public members on purpose: members are initialised in the order of
    // declaration, and the controller's initialiser calls ConfigFile, which reads folder_. Moved
    // below the controller, it would be used before it is constructed.
    TempFolder folder_;

public:
    const LauncherTexts texts = LoadLauncherTexts(false);
    const ControlTexts controlTexts = LoadControlTexts(false);
    RecordingView view;
    RecordingRunner server;
    // Has to stay the last member, as its initialiser takes the texts, the view and the server
    // declared above. Being last it is also destroyed first, while all of them still exist.
    LauncherController controller{texts, controlTexts, {ConfigFile(), kServerProgram}, view, server};
};

TEST(LauncherController, OpensWithTheStoredSettings)
{
    // A folder argument takes the place of the stored Path in the box, while the port still comes
    // from config.ini: with /srv/stored and 9000 stored, opening on another folder shows that
    // folder and 9000.
    const struct {
        const char* name;
        std::optional<std::string> config;
        std::string folderArgument;
        std::string folder;  // in the box
        std::string port;
    } cases[] = {
        {"no config.ini", std::nullopt, "", "", DefaultPortText()},
        {"stored", "[general]\r\nPath=/srv/stored\r\nPort=9000\r\n", "", "/srv/stored", "9000"},
        {"folder argument", "[general]\r\nPath=/srv/stored\r\nPort=9000\r\n", "/srv/given 共享", "/srv/given 共享",
         "9000"},
        {"port 80 leaves the port out", "[general]\r\nPort=80\r\n", "", "", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher launcher(c.config);
        launcher.controller.Open(c.folderArgument);
        const RecordingView& view = launcher.view;
        EXPECT_EQ(view.Text(Box::Folder), c.folder);
        EXPECT_EQ(view.Text(Box::Port), c.port);
        EXPECT_EQ(view.address, LocalServerUrl(c.port));
        EXPECT_EQ(view.status, launcher.controlTexts.WaitingText);
        // The false says that no server has been started yet, which keeps the folder box closed to
        // typing.
        EXPECT_EQ(view.controls, ControlsIn(LauncherState::Ready, false));
        EXPECT_FALSE(view.IsRed(Box::Port));
        EXPECT_FALSE(launcher.controller.IsRunning());
        // Opening saves nothing: the folder argument is saved by the next activation only.
        EXPECT_EQ(launcher.ConfigContent(), c.config.value_or(""));
        EXPECT_TRUE(launcher.server.launches.empty());
    }
}

TEST(LauncherController, RefusalMarksExplainsAndFocusesTheBoxAtFault)
{
    // Each row has a folder and one fault, so one check alone can refuse it. For half a login the
    // empty box is the one marked: password "secret" without a user marks User. The row with the
    // empty port carries a complete login to get past the pair check.
    const struct {
        const char* name;
        std::string user;
        std::string password;
        std::string port;
        Box marked;
        std::string LauncherTexts::*text;
    } cases[] = {
        {"password without user", "", "secret", "8080", Box::User, &LauncherTexts::CredentialsPairText},
        {"user without password", "anna", "", "8080", Box::Password, &LauncherTexts::CredentialsPairText},
        {"port above 65535", "", "", "70000", Box::Port, &LauncherTexts::PortInvalidText},
        {"empty port", "anna", "secret", "", Box::Port, &LauncherTexts::PortInvalidText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher launcher;
        RecordingView& view = launcher.view;
        launcher.controller.Open("/srv/share");
        // The address that Open showed for the default port. A refused port such as 70000 must not
        // reach the address line.
        const std::string addressBefore = view.address;
        view.SetBoxText(Box::User, c.user);
        view.SetBoxText(Box::Password, c.password);
        view.SetBoxText(Box::Port, c.port);
        bool redWhileShown = false;
        // Samples the mark while the message is up. The check after Activate could not tell a box
        // marked before the message from one marked when it was already gone.
        view.whileShown = [&] { redWhileShown = view.IsRed(c.marked); };
        launcher.controller.Activate();

        EXPECT_TRUE(redWhileShown);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(view.messages[0].caption, launcher.texts.ErrorCaptionText);
        // The row holds a pointer to a member of LauncherTexts, so the expected text is read from
        // the same texts that the controller was given.
        EXPECT_EQ(view.messages[0].text, launcher.texts.*c.text);
        EXPECT_TRUE(view.IsRed(c.marked));
        EXPECT_EQ(view.focus, c.marked);
        // Nothing changed, saved or started.
        EXPECT_EQ(view.Text(Box::Port), c.port);
        EXPECT_EQ(view.address, addressBefore);
        EXPECT_EQ(view.status, launcher.controlTexts.WaitingText);
        EXPECT_TRUE(view.pickerTitles.empty());
        EXPECT_TRUE(launcher.server.launches.empty());
        EXPECT_EQ(launcher.ConfigContent(), "");

        // The next attempt clears the mark before it checks again.
        view.SetBoxText(Box::User, "anna");
        view.SetBoxText(Box::Password, "secret");
        view.SetBoxText(Box::Port, "8080");
        // Starts as true so that the check below also fails if the server is never started and
        // onStart does not run.
        bool redAtStart = true;
        launcher.server.onStart = [&] { redAtStart = view.IsRed(c.marked); };
        launcher.controller.Activate();
        EXPECT_FALSE(redAtStart);
        EXPECT_TRUE(launcher.controller.IsRunning());
    }
}

TEST(LauncherController, EmptyFolderIsExplainedThenPicked)
{
    // Runs once with the picker cancelled and once with a folder picked. Both must end with the
    // mark gone and nothing started; they differ only in the text left in the folder box.
    for (const std::optional<std::string>& picked : {std::optional<std::string>(), std::optional<std::string>("/srv/picked")}) {
        SCOPED_TRACE(picked.value_or("picker cancelled"));
        Launcher launcher;
        RecordingView& view = launcher.view;
        launcher.controller.Open("");
        view.folderToPick = picked;
        bool redWhileShown = false;
        // Starts as true, so the test fails if no message is shown at all and the callback never
        // gets to set it.
        bool pickedWhileShown = true;
        view.whileShown = [&] {
            redWhileShown = view.IsRed(Box::Folder);
            pickedWhileShown = !view.pickerTitles.empty();
        };
        launcher.controller.Activate();

        EXPECT_TRUE(redWhileShown);
        EXPECT_FALSE(pickedWhileShown);  // the picker follows the message
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, launcher.texts.EmptyPathText);
        EXPECT_EQ(view.pickerTitles, std::vector<std::string>{launcher.texts.SelectDirectoryText});
        EXPECT_EQ(view.Text(Box::Folder), picked.value_or(""));
        EXPECT_FALSE(view.IsRed(Box::Folder));
        // Not started, even with a folder picked: the next Activate starts it.
        EXPECT_TRUE(launcher.server.launches.empty());
        EXPECT_EQ(launcher.ConfigContent(), "");
    }
}

TEST(LauncherController, ActivateSavesStartsAndShowsTheRunningServer)
{
    // Zero and negative ports are replaced by 80 and accepted, unlike 70000, which is refused. A
    // valid port keeps its spelling: "080" is not shortened to "80". 65535 is the highest port
    // accepted.
    const struct {
        const char* name;
        std::string typedPort;
        std::string user;
        std::string password;
        std::string port;  // in the box, config.ini, the address and the argument
    } cases[] = {
        {"0 becomes 80", "0", "", "", "80"},
        {"negative becomes 80", "-5", "", "", "80"},
        {"080 stays as typed", "080", "", "", "080"},
        {"65535 with a login", "65535", "李 anna", "p@ss \"w\"", "65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The foreign section is there to show that saving changes the launcher's own entries and
        // does not rewrite the whole file.
        Launcher launcher("[other]\r\nKey=kept\r\n");
        RecordingView& view = launcher.view;
        launcher.controller.Open("/srv/a \"quoted\" 共享/");
        view.SetBoxText(Box::User, c.user);
        view.SetBoxText(Box::Password, c.password);
        view.SetBoxText(Box::Port, c.typedPort);
        launcher.controller.Activate();

        // The corrected port goes back into the box: after typing "0" the box reads "80", and the
        // same text is used for the address, config.ini and the launch.
        EXPECT_EQ(view.Text(Box::Port), c.port);
        EXPECT_EQ(view.address, LocalServerUrl(c.port));
        // Read back through the launcher's own reader, so the quotes, the trailing slash and the
        // Chinese characters in the path have to survive both writing and reading.
        const LauncherSettings saved = ReadLauncherSettings(launcher.ConfigFile());
        EXPECT_EQ(saved.path, "/srv/a \"quoted\" 共享/");
        EXPECT_EQ(saved.port, c.port);
        // Only folder and port are saved, never the login; the rest of the file stays.
        const std::string content = launcher.ConfigContent();
        EXPECT_TRUE(content.starts_with("[other]\r\nKey=kept\r\n")) << content;
        for (const std::string& login : {c.user, c.password}) {
            // An empty login is let through first, because find("") matches at position 0 and
            // would report a leak in the rows without a login.
            EXPECT_TRUE(login.empty() || content.find(login) == std::string::npos) << content;
        }

        ASSERT_EQ(launcher.server.launches.size(), 1u);
        // Built by the same function with the corrected port, so this test checks which values the
        // controller hands over and not how a launch spells them.
        const ServerLaunch expected =
            MakeServerLaunch(kServerProgram, "/srv/a \"quoted\" 共享/", c.port, c.user, c.password);
        EXPECT_EQ(launcher.server.launches[0].program, expected.program);
        EXPECT_EQ(launcher.server.launches[0].arguments, expected.arguments);
        EXPECT_EQ(launcher.server.launches[0].password, expected.password);

        EXPECT_TRUE(launcher.controller.IsRunning());
        EXPECT_EQ(view.status, launcher.texts.RunningText);
        EXPECT_EQ(view.controls, ControlsIn(LauncherState::Running, true));
        EXPECT_TRUE(view.addressSelected);
        EXPECT_TRUE(view.messages.empty());
    }
}

TEST(LauncherController, SettingsThatCannotBeSavedStopTheStart)
{
    Launcher launcher;
    const TempFolder other;
    // The parent of this config.ini is a regular file, not a folder, so the file cannot be created
    // whatever rights the test runs with.
    const std::string blocked = Utf8(other.WriteFile("file") / "config.ini");
    // A second controller on the same view and server, differing from the launcher's own only in
    // the config path. The launcher's own controller is never opened here, so all that the view
    // records comes from this one.
    LauncherController controller(launcher.texts, launcher.controlTexts, {blocked, kServerProgram}, launcher.view,
                                  launcher.server);
    controller.Open("/srv/share");
    controller.Activate();

    const RecordingView& view = launcher.view;
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(view.messages[0].caption, launcher.texts.ErrorCaptionText);
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test:
    // first the launcher's sentence, then a blank line, then details that must name the blocked
    // path.
    EXPECT_EQ(view.messages[0].text.rfind(launcher.texts.SettingsNotSavedText + "\n\n", 0), 0u);
    EXPECT_NE(view.messages[0].text.find(blocked), std::string::npos) << view.messages[0].text;
    // Saving comes before starting, and a failed save ends the activation there.
    EXPECT_TRUE(launcher.server.launches.empty());
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(view.status, launcher.controlTexts.WaitingText);
}

TEST(LauncherController, ProgramThatCannotBeStartedShowsStartFailed)
{
    Launcher launcher;
    launcher.server.startFails = true;
    launcher.Start();

    const RecordingView& view = launcher.view;
    EXPECT_FALSE(launcher.controller.IsRunning());
    EXPECT_EQ(view.status, launcher.texts.StartFailedText);
    // Never started: the folder box still takes no typing.
    EXPECT_EQ(view.controls, ControlsIn(LauncherState::StartFailed, false));
    EXPECT_FALSE(view.addressSelected);
    EXPECT_TRUE(view.messages.empty());
    // The settings are saved all the same.
    EXPECT_EQ(ReadLauncherSettings(launcher.ConfigFile()).path, "/srv/share");

    launcher.server.startFails = false;
    launcher.controller.Activate();
    EXPECT_TRUE(launcher.controller.IsRunning());
    // Two, because the runner recorded the failed attempt as well.
    EXPECT_EQ(launcher.server.launches.size(), 2u);
}

TEST(LauncherController, StopAndTheServersOwnEnd)
{
    Launcher launcher;
    RecordingView& view = launcher.view;
    LauncherController& controller = launcher.controller;
    // Nothing runs yet, so this must open nothing. The check after the second call proves it by
    // expecting exactly one address.
    controller.OpenServerAddress();
    launcher.Start();
    ASSERT_TRUE(controller.IsRunning());
    controller.Activate();  // not shown while running: no second server
    EXPECT_EQ(launcher.server.launches.size(), 1u);

    controller.OpenServerAddress();
    EXPECT_EQ(view.openedAddresses, std::vector<std::string>{LocalServerUrl("8080")});

    // Stop only asks; the runner's report ends the running state.
    controller.Stop();
    EXPECT_EQ(launcher.server.stopRequests, 1);
    EXPECT_TRUE(controller.IsRunning());
    // The runner's state changes before the report, so the controller finds the server gone if it
    // asks the runner while handling the report.
    launcher.server.running = false;
    controller.ServerStopped();
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(view.status, launcher.texts.StoppedText);
    // Once started, the folder box takes typing as well.
    EXPECT_EQ(view.controls, ControlsIn(LauncherState::Stopped, true));
    EXPECT_TRUE(view.controls.folderEditable);
    // Ignored again after the stop: the count stays at the one address opened while the server
    // ran.
    controller.OpenServerAddress();
    EXPECT_EQ(view.openedAddresses.size(), 1u);

    // A server that ends by itself has mostly found its port taken.
    view.SetBoxText(Box::Port, "8081");
    controller.Activate();
    ASSERT_TRUE(controller.IsRunning());
    launcher.server.running = false;
    // Forgets any focus set earlier, so the check below can pass only if ServerEnded itself moves
    // the focus to the port.
    view.focus.reset();
    // An end without a Stop before it. The controller takes it as a port already in use, so the
    // status joins two texts and the port box is marked.
    controller.ServerEnded();
    EXPECT_EQ(view.status, launcher.texts.StartFailedText + launcher.texts.PortOccupiedText);
    EXPECT_TRUE(view.IsRed(Box::Port));
    EXPECT_EQ(view.focus, Box::Port);
    EXPECT_EQ(view.controls, ControlsIn(LauncherState::PortOccupied, true));
    EXPECT_TRUE(view.closesLetThrough.empty());

    // The next start takes the mark away.
    view.SetBoxText(Box::Port, "8082");
    controller.Activate();
    EXPECT_FALSE(view.IsRed(Box::Port));
    // The third launch, after those with 8080 and 8081. The second argument carries the port, so
    // the new one was read from the box at this activation.
    EXPECT_EQ(launcher.server.launches.back().arguments[1], "port=8082");
    EXPECT_TRUE(view.messages.empty());
}

// The runner's running flag stays true throughout, as the server has survived the attempt. The
// controller must go on treating it as running, so the address can still be opened.
TEST(LauncherController, StopThatFailsKeepsTheServerRunning)
{
    Launcher launcher;
    launcher.Start();
    launcher.controller.Stop();
    launcher.controller.ServerStopFailed();

    const RecordingView& view = launcher.view;
    EXPECT_TRUE(launcher.controller.IsRunning());
    EXPECT_EQ(view.status, launcher.texts.TerminateFailedText);
    EXPECT_EQ(view.controls, ControlsIn(LauncherState::StopFailed, true));
    EXPECT_TRUE(view.closesLetThrough.empty());
    launcher.controller.OpenServerAddress();
    EXPECT_EQ(view.openedAddresses.size(), 1u);
}

TEST(LauncherController, WindowClosesOnlyOnceTheServerHasEnded)
{
    {
        SCOPED_TRACE("idle");
        Launcher launcher;
        launcher.controller.Open("");
        EXPECT_TRUE(launcher.controller.CloseRequested());
        EXPECT_EQ(launcher.server.stopRequests, 0);
    }
    // Each row is one way in which a stop requested by closing the window can turn out. serverGone
    // is false only where the stop failed, and even then the window closes, leaving the server
    // running.
    const struct {
        const char* name;
        void (LauncherController::*report)();
        bool serverGone;
        std::string LauncherTexts::*status;
    } cases[] = {
        {"stopped", &LauncherController::ServerStopped, true, &LauncherTexts::StoppedText},
        {"ended by itself meanwhile", &LauncherController::ServerEnded, true, &LauncherTexts::PortOccupiedText},
        {"could not be stopped", &LauncherController::ServerStopFailed, false, &LauncherTexts::TerminateFailedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher launcher;
        launcher.Start();
        // The first request is refused and turned into a stop request. The report below makes the
        // controller call Close, the view asks CloseRequested again, and that second answer has to
        // be true or the window could never close.
        EXPECT_FALSE(launcher.controller.CloseRequested());
        EXPECT_EQ(launcher.server.stopRequests, 1);
        EXPECT_TRUE(launcher.view.closesLetThrough.empty());
        // Still open and running while the server ends.
        EXPECT_TRUE(launcher.controller.IsRunning());

        launcher.server.running = !c.serverGone;
        (launcher.controller.*c.report)();
        // Looks for the text inside the status instead of comparing the whole, because ServerEnded
        // shows PortOccupiedText behind StartFailedText.
        EXPECT_NE(launcher.view.status.find(launcher.texts.*c.status), std::string::npos) << launcher.view.status;
        // Closed once, and the window's own request to close is let through this time.
        EXPECT_EQ(launcher.view.closesLetThrough, std::vector<bool>{true});
    }
}

}  // namespace
