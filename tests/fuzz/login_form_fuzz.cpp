// The login form: the fields "user" and "Password" (names in any case, the first field of a
// name wins, values cut at 4096 bytes and then never right) decide the answer, and the answer
// is the same whether the library hands the values over whole or in any pieces.
//
// Input, one item a line; "*N:text" anywhere stands for text N times (N up to 10000):
//   the right user name, the right password (an empty line: "anna" and "Secret 1"),
//   then parts: "F<name>" a field begins, "f<name>" a file part begins, "d<data>" field data,
//   "b<data>" file data, "x" the body turned out malformed.
#include "fuzz_check.h"
#include "login/login.h"
#include "login/login_throttle.h"
#include "login/session_store.h"
#include "pages/login_page.h"
#include "pages/page_template.h"
#include "text/interface_texts.h"
#include "upload/resumable_uploads.h"

#include <unistd.h>

#include <fcntl.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::Require;
using velmora::fuzz::SplitAt;

constexpr std::size_t kLongestValue = 4096;
constexpr std::size_t kMostRepeats = 10000;

struct Event {
    enum class Kind { Field, File, FieldData, FileData } kind;
    std::string text;
};

struct Form {
    std::string user;
    std::string password;
    std::vector<Event> events;
    bool complete = true;
};

std::string Expand(std::string_view line)
{
    if (!line.starts_with('*')) {
        return std::string(line);
    }
    const std::size_t colon = line.find(':');
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(line.data() + 1, line.data() + std::min(colon, line.size()), count);
    if (colon == std::string_view::npos || error != std::errc() || end != line.data() + colon) {
        return std::string(line);
    }
    std::string expanded;
    const std::string_view text = line.substr(colon + 1);
    for (std::size_t i = 0; i < std::min(count, kMostRepeats) && expanded.size() < 64 * 1024; ++i) {
        expanded += text;
    }
    return expanded;
}

Form FormOf(std::string_view input)
{
    const std::vector<std::string_view> lines = SplitAt(input, "\n");
    Form form;
    form.user = lines.size() > 0 ? Expand(lines[0]) : "";
    form.password = lines.size() > 1 ? Expand(lines[1]) : "";
    if (form.user.empty()) {
        form.user = "anna";
    }
    if (form.password.empty()) {
        form.password = "Secret 1";
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line == "x") {
            form.complete = false;
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const std::string text = Expand(line.substr(1));
        switch (line.front()) {
        case 'F': form.events.push_back({Event::Kind::Field, text}); break;
        case 'f': form.events.push_back({Event::Kind::File, text}); break;
        case 'd': form.events.push_back({Event::Kind::FieldData, text}); break;
        case 'b': form.events.push_back({Event::Kind::FileData, text}); break;
        default: break;
        }
    }
    return form;
}

bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

enum class Outcome { LoggedIn, Refused, NoAttempt };

// What the form must come to: the first field of each name counts, with all of its data.
Outcome Expected(const Form& form)
{
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string* current = nullptr;
    bool files = false;
    for (const Event& event : form.events) {
        switch (event.kind) {
        case Event::Kind::Field:
            current = nullptr;
            if (SameName(event.text, "user") && !user) {
                current = &user.emplace();
            } else if (SameName(event.text, "password") && !password) {
                current = &password.emplace();
            }
            break;
        case Event::Kind::File:
            current = nullptr;
            files = true;
            break;
        case Event::Kind::FieldData:
            if (current != nullptr) {
                *current += event.text;
            }
            break;
        case Event::Kind::FileData:
            break;
        }
    }
    if (files && !password) {
        return Outcome::NoAttempt;
    }
    const std::string typedUser = user.value_or("");
    const std::string typedPassword = password.value_or("");
    const bool right = form.complete && typedUser.size() <= kLongestValue && typedPassword.size() <= kLongestValue
        && typedUser == form.user && typedPassword == form.password;
    return right ? Outcome::LoggedIn : Outcome::Refused;
}

// How the data of each part is cut into the pieces the receiver gets.
using Cutter = std::function<std::vector<std::string_view>(std::string_view)>;

struct Server {
    velmora::fuzz::ScratchFolder sessionFolder;
    SessionStore sessions{sessionFolder.Path()};
    InterfaceTexts texts = LoadInterfaceTexts(false);
    PageFragments fragments = BuildPageFragments(texts);
};

Server& TheServer()
{
    static Server server;
    return server;
}

Answer Post(const Form& form, const std::vector<Event>& events)
{
    Server& server = TheServer();
    ActivityLog log;
    LoginThrottle throttle;
    ServerSettings settings;
    settings.loginUser = form.user;
    settings.loginPassword = form.password;
    ResumableUploads resumable({}, settings.serveFolder, log, server.texts);
    const ServerContext context{settings, server.texts, server.fragments, log, server.sessions, throttle, resumable};
    Request request;
    request.method = "POST";
    request.version = "HTTP/1.1";
    request.rawTarget = request.rawPath = "/Authorization";
    request.clientAddress = "127.0.0.1";

    Reply reply = ServeLogin(context, request);
    Require(reply.form != nullptr, "a login post reads its form");
    FormReceiver& receiver = *reply.form;
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Kind::Field: receiver.BeginField(event.text); break;
        case Event::Kind::File: receiver.BeginFile(event.text); break;
        case Event::Kind::FieldData: receiver.FieldData(event.text); break;
        case Event::Kind::FileData: receiver.FileData(event.text); break;
        }
    }
    return receiver.End(form.complete);
}

// The events with the data of each part handed over whole, in one piece.
std::vector<Event> Whole(const std::vector<Event>& events)
{
    std::vector<Event> whole;
    for (const Event& event : events) {
        const bool data = event.kind == Event::Kind::FieldData || event.kind == Event::Kind::FileData;
        if (data && !whole.empty() && whole.back().kind == event.kind) {
            whole.back().text += event.text;
        } else if (!data || !event.text.empty()) {
            whole.push_back(event);
        }
    }
    return whole;
}

// The events with every piece of data cut again at random places, empty pieces included.
std::vector<Event> Pieces(const std::vector<Event>& events, std::uint32_t seed)
{
    std::minstd_rand random(seed);
    std::vector<Event> pieces;
    for (const Event& event : events) {
        if (event.kind != Event::Kind::FieldData && event.kind != Event::Kind::FileData) {
            pieces.push_back(event);
            continue;
        }
        std::string_view rest = event.text;
        do {
            const std::size_t length = std::min<std::size_t>(rest.size(), random() % 600);
            pieces.push_back({event.kind, std::string(rest.substr(0, length))});
            rest.remove_prefix(length);
        } while (!rest.empty());
    }
    return pieces;
}

Outcome OutcomeOf(const Answer& answer)
{
    const Server& server = TheServer();
    bool cookie = false;
    for (const auto& [name, value] : answer.headers) {
        cookie = cookie || (name == "Set-Cookie" && value.starts_with("FPWebSession="));
    }
    Require(answer.status == 200, "a login form is answered with a page");
    if (cookie) {
        Require(answer.body == HomeRedirectPage(), "a login sends the browser home");
        return Outcome::LoggedIn;
    }
    if (answer.body == LoginPage(server.texts, false)) {
        return Outcome::NoAttempt;
    }
    Require(answer.body == LoginPage(server.texts, true), "a refused login shows the form with the error");
    return Outcome::Refused;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A refused login writes a console line; the fuzzer's own output goes to standard error.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDOUT_FILENO);
        ::close(nowhere);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Form form = FormOf(input);
    const Outcome expected = Expected(form);
    Require(OutcomeOf(Post(form, form.events)) == expected, "the first user and password fields decide the login");
    Require(OutcomeOf(Post(form, Whole(form.events))) == expected, "values handed over whole decide the same");
    const auto seed = static_cast<std::uint32_t>(std::hash<std::string_view>()(input));
    Require(OutcomeOf(Post(form, Pieces(form.events, seed))) == expected, "values handed over in pieces decide the same");
    return 0;
}
