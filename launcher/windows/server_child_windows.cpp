#include "launcher/windows/server_child_windows.h"

#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kPasswordVariable[] = L"VELMORA_PASSWORD";
// The exit code of a server ended by force.
constexpr UINT kForcedExitCode = 1;

std::wstring_view NameOf(std::wstring_view entry)
{
    // "=C:=C:\dir" entries of the drives' current folders begin with "=", which is their name.
    const std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

bool NameBefore(const std::wstring& a, const std::wstring& b)
{
    const std::wstring_view x = NameOf(a);
    const std::wstring_view y = NameOf(b);
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE)
        == CSTR_LESS_THAN;
}

std::vector<std::wstring> OwnEnvironment()
{
    std::vector<std::wstring> entries;
    const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(::GetEnvironmentStringsW(),
                                                                                &::FreeEnvironmentStringsW);
    for (const wchar_t* entry = block.get(); entry != nullptr && *entry != L'\0'; entry += entries.back().size() + 1) {
        entries.emplace_back(entry);
    }
    return entries;
}

// The launcher's environment with the password variable set or removed, sorted by name
// without regard to case as Windows keeps it, each entry ended by a NUL and the block by another.
std::wstring EnvironmentBlock(const std::optional<std::wstring>& password)
{
    std::vector<std::wstring> entries = OwnEnvironment();
    std::erase_if(entries, [](const std::wstring& entry) { return SameName(NameOf(entry), kPasswordVariable); });
    if (password) {
        entries.push_back(std::wstring(kPasswordVariable) + L"=" + *password);
    }
    std::stable_sort(entries.begin(), entries.end(), NameBefore);
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    if (entries.empty()) {
        block += L'\0';
    }
    return block;
}

OwnedHandle OpenNullDevice()
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr);
    return OwnedHandle(device == INVALID_HANDLE_VALUE ? nullptr : device);
}

// Limits what the child inherits to the given handle: nothing else the launcher holds open
// (sockets, files) leaks into the server.
class InheritedHandles {
public:
    explicit InheritedHandles(HANDLE* handle)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handle, sizeof(HANDLE), nullptr,
                                         nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~InheritedHandles()
    {
        if (list_ != nullptr) {
            ::DeleteProcThreadAttributeList(list_);
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::string Failure(const std::string& what)
{
    return what + ": " + SystemMessage(::GetLastError());
}

void SetStopEvent(unsigned long processId)
{
    const std::wstring name = L"Local\\VelmoraStop-" + std::to_wstring(processId);
    const OwnedHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    // A server that has not made its event yet, or none at all, is ended by force after the grace time.
    if (event) {
        ::SetEvent(event.get());
    }
}

// A job that ends the server when the launcher's last handle to it closes, however the
// launcher ends: a server left behind hidden would go on publishing the folder with no window to
// stop it. Nothing when the system refuses; the server then runs without it.
OwnedHandle KillOnCloseJob()
{
    OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        return nullptr;
    }
    return job;
}

}  // namespace

std::unique_ptr<ServerChild> ServerChild::Start(const ServerLaunch& launch, EndReport onEnd, std::string* error)
{
    const std::optional<std::wstring> program = WideFromUtf8(launch.program);
    std::optional<std::wstring> commandLine = WideFromUtf8(ServerCommandLine(launch));
    std::optional<std::wstring> password;
    if (launch.password) {
        password = WideFromUtf8(*launch.password);
    }
    if (!program || !commandLine || (launch.password && !password)) {
        *error = "cannot start " + launch.program + ": the command line or the password is not valid UTF-8";
        return nullptr;
    }
    std::wstring environment = EnvironmentBlock(password);

    OwnedHandle nullDevice = OpenNullDevice();
    if (!nullDevice) {
        *error = Failure("cannot open NUL for the server");
        return nullptr;
    }
    HANDLE inherited = nullDevice.get();
    const InheritedHandles handles(&inherited);
    if (handles.get() == nullptr) {
        *error = Failure("cannot prepare the server's standard handles");
        return nullptr;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inherited;
    startup.StartupInfo.hStdOutput = inherited;
    startup.StartupInfo.hStdError = inherited;
    startup.lpAttributeList = handles.get();

    // Suspended until it is in the job, so that nothing it starts can escape the job.
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program->c_str(), commandLine->data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                          environment.data(), nullptr, &startup.StartupInfo, &started)) {
        *error = Failure("cannot start " + launch.program);
        return nullptr;
    }
    OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    OwnedHandle job = KillOnCloseJob();
    if (job && !::AssignProcessToJobObject(job.get(), process.get())) {
        job.reset();
    }
    ::ResumeThread(thread.get());
    return std::unique_ptr<ServerChild>(
        new ServerChild(std::move(process), std::move(job), started.dwProcessId, std::move(onEnd)));
}

ServerChild::ServerChild(OwnedHandle process, OwnedHandle job, unsigned long processId, EndReport onEnd)
    : process_(std::move(process)),
      job_(std::move(job)),
      stopAsked_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      processId_(processId),
      onEnd_(std::move(onEnd))
{
    watcher_ = std::thread([this] { Watch(); });
}

ServerChild::~ServerChild()
{
    Stop();
    watcher_.join();
}

void ServerChild::Stop(std::chrono::milliseconds grace)
{
    if (stopRequested_.exchange(true)) {
        return;
    }
    graceMs_.store(grace.count());
    if (!stopAsked_ || !::SetEvent(stopAsked_.get())) {
        // Without the event the watcher cannot be woken: a stop that cannot be asked for is forced.
        ::TerminateProcess(process_.get(), kForcedExitCode);
    }
}

void ServerChild::Watch()
{
    ServerEnd end;
    const HANDLE waits[] = {process_.get(), stopAsked_.get()};
    const DWORD count = stopAsked_ ? 2 : 1;
    if (::WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        end.stopAsked = true;
        SetStopEvent(processId_);
        const auto grace = static_cast<DWORD>(std::clamp<long long>(graceMs_.load(), 0, INFINITE - 1));
        if (::WaitForSingleObject(process_.get(), grace) == WAIT_TIMEOUT) {
            end.forced = ::TerminateProcess(process_.get(), kForcedExitCode) != 0;
            ::WaitForSingleObject(process_.get(), INFINITE);
        }
    }
    end.stopAsked = end.stopAsked || stopRequested_.load();
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    end.exitCode = code;
    exitCode_.store(code);
    ended_.store(true);
    if (onEnd_) {
        onEnd_(end);
    }
}

ServerChildRunner::ServerChildRunner(ServerChild::EndReport onEnd) : onEnd_(std::move(onEnd)) {}

bool ServerChildRunner::Start(const ServerLaunch& launch)
{
    // The reason is not shown: the status line says that the start failed.
    std::string error;
    child_ = ServerChild::Start(launch, onEnd_, &error);
    return child_ != nullptr;
}

bool ServerChildRunner::IsRunning() const
{
    return child_ && !child_->HasEnded();
}

void ServerChildRunner::Stop()
{
    if (child_) {
        child_->Stop();
    }
}

bool ServerChildRunner::ReleaseEnded()
{
    if (!child_ || !child_->HasEnded()) {
        return false;
    }
    child_.reset();
    return true;
}
