#include "listing.h"

#include "entry_format.h"
#include "escape.h"
#include "folder_entries.h"
#include "page_template.h"

#include <string_view>
#include <vector>

namespace {

// A folder of that exact name holds the recycled files of a drive; it is never shown.
constexpr std::string_view kRecycleBinName = "$RECYCLE.BIN";

// Room for the fixed text of one row and its name written twice, mostly unescaped.
constexpr std::size_t kRowReserve = 256;

// The link to the folder in view, ready to take "/" and an encoded name.
std::string FolderLinkBase(std::string_view requestPath)
{
    while (!requestPath.empty() && requestPath.back() == '/') {
        requestPath.remove_suffix(1);
    }
    return PercentEncodePath(requestPath);
}

// The link to an entry: the folder in view and the entry's name, each percent-encoded.
void AppendLinkTarget(std::string& rows, const std::string& linkBase, const std::string& name)
{
    rows += linkBase;
    rows += '/';
    rows += PercentEncode(name);
}

void AppendFolderRow(std::string& rows, const std::string& linkBase, const FolderEntry& entry,
                     const InterfaceTexts& texts)
{
    rows += "\r\n<tr><td><div style=\"display: flex; align-items: center;\"><img src=\"/images/folder.png\"\"><a href=\"";
    AppendLinkTarget(rows, linkBase, entry.name);
    rows += "\">";
    rows += HtmlEscape(entry.name);
    rows += "</a></div></td><td>";
    rows += FormatEntryTime(entry.modified);
    rows += "</td><td>";
    rows += texts.FolderText;
    rows += "</td><td></td></tr>";
}

void AppendFileRow(std::string& rows, const std::string& linkBase, const FolderEntry& entry)
{
    rows += "\r\n<tr><td><a href=\"";
    AppendLinkTarget(rows, linkBase, entry.name);
    rows += "\" target=\"_blank\">";
    rows += HtmlEscape(entry.name);
    rows += "</a></td><td>";
    rows += FormatEntryTime(entry.modified);
    rows += "</td><td>";
    rows += HtmlEscape(TypeNameOf(entry.name));
    rows += "</td><td style=\"text-align: center;\">";
    rows += FormatSize(SizeInMegabytes(entry.size));
    rows += " MB</td></tr>";
}

// Folders first, then files, each in name order; every row starts a line of its own.
std::string BuildRows(const std::vector<FolderEntry>& entries, const std::string& linkBase,
                      const InterfaceTexts& texts)
{
    std::string rows;
    std::size_t estimate = 0;
    for (const FolderEntry& entry : entries) {
        estimate += kRowReserve + linkBase.size() + 4 * entry.name.size();
    }
    rows.reserve(estimate);
    for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::Folder && entry.name != kRecycleBinName) {
            AppendFolderRow(rows, linkBase, entry, texts);
        }
    }
    for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::File) {
            AppendFileRow(rows, linkBase, entry);
        }
    }
    return rows;
}

}  // namespace

Answer ListFolder(const ServerContext& context, const Request& request, const std::string& requestPath,
                  const std::string& targetPath)
{
    const std::string rows =
        BuildRows(ReadFolderEntries(targetPath), FolderLinkBase(requestPath), context.texts);
    Answer answer;
    answer.status = 200;
    answer.contentType = "text/html";
    answer.body = AssemblePage(context.fragments, rows);
    context.log.LogLine("INFO " + request.clientAddress + " " + context.texts.GotListText + ": " + targetPath);
    return answer;
}
