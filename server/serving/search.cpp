#include "serving/search.h"

#include "common/ascii_case.h"
#include "http/request_path.h"
#include "pages/page_template.h"
#include "pages/row_writer.h"
#include "platform/files.h"
#include "platform/names.h"
#include "serving/folder_walk.h"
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

// The page of one search, made while it is sent: the head, one row per file found, the
// no-match row when there was none, the tail. The walk stops wherever the page has enough to
// send.
class SearchPage final : public BodyStream, private WalkVisitor {
public:
    SearchPage(const ServerContext& context, const SearchScope& scope, std::vector<std::string> words)
        : context_(context), words_(std::move(words)), scopeLink_(PercentEncodePath(scope.relative)),
          walk_(words_.empty() ? FolderHandle() : OpenFolder(scope.folder))
    {
        pending_ += context.fragments.pageHead;
        pending_ += context.fragments.tableHead;
    }

    std::size_t Read(char* buffer, std::size_t capacity, const std::function<bool()>& clientGone) override
    {
        unsigned folders = 0;
        while (pending_.size() - sent_ < capacity && !finished_) {
            if (walk_.Finished()) {
                Finish();
                continue;
            }
            if (!walk_.Step(*this) || ++folders < kFoldersBetweenChecks) {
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
    void File(const WalkFolder& folder, const std::string& name, const std::optional<NodeInfo>& listed) override
    {
        UpperCaseAscii(name, upperName_);
        if (!NameMatches(upperName_, words_)) {
            return;
        }
        // Only a match is looked at, for its size and time: the walk opens no file.
        const std::optional<NodeInfo> info = listed ? listed : LookAt(folder.handle, name);
        if (!info || info->kind != NodeKind::File) {
            return;
        }
        // The folder's link below the scope, percent-encoded.
        folderLink_ = scopeLink_;
        if (!folder.path.empty()) {
            folderLink_ += '/';
            folderLink_ += PercentEncodePath(folder.path);
        }
        SetEntryLink(link_, folderLink_, name);
        AppendFileRow(pending_, link_, name, info->modified, info->size);
        ++found_;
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
    const std::string scopeLink_;
    FolderWalk walk_;
    std::string pending_;
    std::size_t sent_ = 0;
    std::size_t found_ = 0;
    bool finished_ = false;
    std::string upperName_;
    std::string folderLink_;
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
