#include "serving/listing.h"

#include "pages/page_template.h"
#include "pages/row_writer.h"
#include "serving/folder_entries.h"
#include "text/escape.h"

#include <string_view>
#include <vector>

namespace {

// The link to the folder in view, ready to take "/" and an encoded name.
std::string FolderLinkBase(std::string_view requestPath)
{
    while (!requestPath.empty() && requestPath.back() == '/') {
        requestPath.remove_suffix(1);
    }
    return PercentEncodePath(requestPath);
}

std::size_t PageSizeEstimate(const PageFragments& fragments, const std::vector<FolderEntry>& entries,
                             std::size_t linkBaseSize)
{
    std::size_t size = fragments.folderPageHead.size() + fragments.tableHead.size() + fragments.pageTail.size() + 4;
    for (const FolderEntry& entry : entries) {
        // The name twice, once encoded (up to three bytes for one) and once escaped.
        size += kRowFixedBytes + linkBaseSize + 4 * entry.name.size();
    }
    return size;
}

// Folders first, then files, each in name order; every row starts a line of its own.
void AppendRows(std::string& page, const std::vector<FolderEntry>& entries, const std::string& linkBase,
                const InterfaceTexts& texts)
{
    std::string link;
    for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::Folder) {
            SetEntryLink(link, linkBase, entry.name);
            AppendFolderRow(page, link, entry.name, entry.modified, texts);
        }
    }
    for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::File) {
            SetEntryLink(link, linkBase, entry.name);
            AppendFileRow(page, link, entry.name, entry.modified, entry.size);
        }
    }
}

}  // namespace

Answer ListFolder(const ServerContext& context, const Request& request, const std::string& requestPath,
                  const std::string& targetPath)
{
    const std::vector<FolderEntry> entries = ReadFolderEntries(targetPath);
    const std::string linkBase = FolderLinkBase(requestPath);
    const PageFragments& fragments = context.fragments;
    // One buffer sized up front: a page of many entries is never grown and copied.
    Answer answer;
    answer.body.reserve(PageSizeEstimate(fragments, entries, linkBase.size()));
    answer.body += fragments.folderPageHead;
    answer.body += fragments.tableHead;
    AppendRows(answer.body, entries, linkBase, context.texts);
    AppendPageEnd(answer.body, fragments);
    // A page opened again is asked for anew, so that it shows what the folder holds now.
    answer.headers.emplace_back("Cache-Control", "no-cache");
    context.log.LogEvent(LogLevel::Info, request.clientAddress, context.texts.GotListText, targetPath);
    return answer;
}
