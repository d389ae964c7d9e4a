#include "serving/search.h"

#include "common/ascii_case.h"
#include "http/request_path.h"
#include "pages/page_template.h"
#include "pages/row_writer.h"
#include "platform/files.h"
#include "platform/names.h"
#include "serving/folder_entries.h"
#include "serving/search_query.h"
#include "site/temporary_names.h"
#include "text/escape.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view kSearchPrefix = "/SEARCH";
// Folders entered before what was found is sent, or, with nothing found, before a look at
// whether the client is still there.
constexpr unsigned kFoldersBetweenChecks = 64;

std::string_view WithoutSlashesAround(std::string_view text)
{
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// The page's upload script posts to the address after "/SEARCH"; when that does not begin
// with "/", a ":" before its first "/" makes it an address of its own ("https:host").
bool ReadsAsOtherAddress(std::string_view afterPrefix)
{
    return afterPrefix.substr(0, afterPrefix.find('/')).find(':') != std::string_view::npos;
}

// One folder on the walk's path: its entries in name order and how far the walk is.
struct Level {
    FolderHandle folder;
    std::vector<ListedName> names;
    std::size_t next = 0;
    std::string link;  // the folder's link, percent-encoded
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The page of one search, made while it is sent: the head, one row per file found, the
// no-match row when there was none, the tail. The walk goes depth first through an explicit
// stack, so it can stop wherever the page has enough to send.
class SearchPage final : public BodyStream {
public:
    SearchPage(const ServerContext& context, const SearchScope& scope, std::vector<std::string> words)
        : context_(context), words_(std::move(words))
    {
        pending_ += context.fragments.pageHead;
        pending_ += context.fragments.tableHead;
        if (!words_.empty()) {
            Enter(OpenFolder(scope.folder), PercentEncodePath(scope.relative));
        }
    }

    std::size_t Read(char* buffer, std::size_t capacity, const std::function<bool()>& clientGone) override
    {
        unsigned folders = 0;
        while (pending_.size() - sent_ < capacity && !finished_) {
            if (!Step() || ++folders < kFoldersBetweenChecks) {
                continue;
            }
            folders = 0;
            // What was found so far goes out now; sending it also tells whether the client
            // is still there. With nothing to send, ask.
            if (pending_.size() > sent_) {
                break;
            }
            if (clientGone()) {
                return 0;
            }
        }
        const std::size_t count = std::min(capacity, pending_.size() - sent_);
        std::memcpy(buffer, pending_.data() + sent_, count);
        sent_ += count;
        if (sent_ == pending_.size()) {
            pending_.clear();
            sent_ = 0;
        }
        return count;
    }

private:
    // Takes one entry of the folder on top, or ends it; true when a folder was entered.
    bool Step()
    {
        if (stack_.empty()) {
            Finish();
            return false;
        }
        Level& level = stack_.back();
        if (level.next == level.names.size()) {
            stack_.pop_back();
            return false;
        }
        const ListedName& entry = level.names[level.next++];
        if (IsTemporaryName(entry.name)) {
            return false;
        }
        switch (entry.kind) {
        case ListedKind::File:
            ConsiderFile(level, entry.name, std::nullopt);
            return false;
        case ListedKind::Folder:
            return EnterSubfolder(level, entry.name);
        case ListedKind::Link:
        case ListedKind::Unknown:
            return FollowEntry(level, entry.name);
        case ListedKind::Other:
            break;
        }
        return false;
    }

    // A link, or an entry the listing did not describe: what it leads to decides.
    bool FollowEntry(Level& level, const std::string& name)
    {
        const std::optional<NodeInfo> info = LookAt(level.folder, name);
        if (!info) {
            return false;
        }
        if (info->kind == NodeKind::File) {
            ConsiderFile(level, name, info);
            return false;
        }
        return info->kind == NodeKind::Folder && EnterSubfolder(level, name);
    }

    void ConsiderFile(const Level& level, const std::string& name, std::optional<NodeInfo> info)
    {
        UpperCaseAscii(name, upperName_);
        if (!NameMatches(upperName_, words_)) {
            return;
        }
        // Only a match is looked at, for its size and time: the walk opens no file.
        if (!info) {
            info = LookAt(level.folder, name);
        }
        if (!info || info->kind != NodeKind::File) {
            return;
        }
        SetEntryLink(link_, level.link, name);
        AppendFileRow(pending_, link_, name, info->modified, info->size);
        ++found_;
    }

    bool EnterSubfolder(const Level& level, const std::string& name)
    {
        FolderHandle folder = OpenFolderAt(level.folder, name);
        if (!folder) {
            return false;
        }
        std::string link;
        SetEntryLink(link, level.link, name);
        Enter(std::move(folder), std::move(link));
        return true;
    }

    // A folder that cannot be read adds nothing; one that is already on the walk's path
    // (a link back to an ancestor) is not entered again, so the walk always ends.
    void Enter(FolderHandle folder, std::string link)
    {
        if (!folder) {
            return;
        }
        const std::optional<NodeInfo> identity = LookAt(folder);
        if (!identity) {
            return;
        }
        const bool onPath = std::any_of(stack_.begin(), stack_.end(), [&](const Level& level) {
            return level.device == identity->device && level.inode == identity->inode;
        });
        if (onPath) {
            return;
        }
        Level level;
        level.names = ListFolderNames(folder);
        SortByName(level.names, [](const ListedName& entry) -> const std::string& { return entry.name; });
        level.folder = std::move(folder);
        level.link = std::move(link);
        level.device = identity->device;
        level.inode = identity->inode;
        stack_.push_back(std::move(level));
    }

    void Finish()
    {
        if (found_ == 0) {
            AppendNoMatchRow(pending_, context_.texts);
        }
        AppendPageEnd(pending_, context_.fragments);
        finished_ = true;
    }

    const ServerContext& context_;
    const std::vector<std::string> words_;
    std::vector<Level> stack_;
    std::string pending_;
    std::size_t sent_ = 0;
    std::size_t found_ = 0;
    bool finished_ = false;
    std::string upperName_;
    std::string link_;
};

}  // namespace

bool IsSearchPath(std::string_view requestPath)
{
    return requestPath.substr(0, kSearchPrefix.size()) == kSearchPrefix;
}

SearchScope SearchScopeOf(const std::string& serveFolder, std::string_view requestPath)
{
    const std::string_view afterPrefix = requestPath.substr(kSearchPrefix.size());
    const std::string_view rest = WithoutSlashesAround(afterPrefix);
    SearchScope scope;
    if (!rest.empty()) {
        scope.relative = '/';
        scope.relative += rest;
    }
    scope.folder = TargetPathOf(serveFolder, scope.relative);
    if (scope.folder.empty() || scope.folder.back() != PathSeparator()) {
        scope.folder += PathSeparator();
    }
    scope.confined = !HasDotDotSegment(rest) && !ReadsAsOtherAddress(afterPrefix);
    return scope;
}

Answer Search(const ServerContext& context, const Request& request, const SearchScope& scope)
{
    const std::string query = QueryTextOf(request.rawTarget);
    context.log.LogEvent(LogLevel::Info, request.clientAddress,
                         context.texts.SearchedForText + " \"" + query + "\" " + context.texts.InFolderText, scope.folder);
    Answer answer;
    answer.stream = std::make_unique<SearchPage>(context, scope, PrepareWords(SearchWordsOf(query)));
    answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
}
