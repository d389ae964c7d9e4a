/*
 * Appends HTML table rows straight to the caller's page buffer, where SetEntryLink first builds
 * the href that the folder and file rows then copy in unchanged.
 */
#include "pages/row_writer.h"

#include "pages/entry_format.h"
#include "text/escape.h"

void SetEntryLink(std::string& link, std::string_view folderLink, std::string_view name)
{
    // Drops the previous entry's link. The folder's link is copied as it is, so it must come
    // already encoded and without a final slash: "/a" and "b c" give "/a/b%20c".
    link.assign(folderLink);
    link += '/';
    AppendPercentEncoded(link, name);
}

void AppendFolderRow(std::string& out, std::string_view link, std::string_view name, std::time_t modified,
                     const InterfaceTexts& texts)
{
    out += "\r\n<tr><td><div style=\"display: flex; align-items: center;\"><img src=\"/images/folder.png\"\"><a href=\"";
    out += link;
    out += "\">";
    AppendHtmlEscaped(out, name);
    out += "</a></div></td><td>";
    AppendEntryTime(out, modified);
    out += "</td><td>";
    AppendHtmlEscaped(out, texts.FolderText);
    // The empty fourth cell stands where a file row shows its size, keeping the columns aligned.
    out += "</td><td></td></tr>";
}

void AppendFileRow(std::string& out, std::string_view link, std::string_view name, std::time_t modified,
                   std::uint64_t size)
{
    out += "\r\n<tr><td><a href=\"";
    out += link;
    out += "\" target=\"_blank\">";
    AppendHtmlEscaped(out, name);
    out += "</a></td><td>";
    AppendEntryTime(out, modified);
    out += "</td><td>";
    // The type is derived from the name alone, without opening the file.
    AppendHtmlEscaped(out, TypeNameOf(name));
    out += "</td><td style=\"text-align: center;\">";
    out += FormatSize(SizeInMegabytes(size));
    out += " MB</td></tr>";
}

void AppendNoMatchRow(std::string& out, const InterfaceTexts& texts)
{
    out += "\r\n<tr><td>";
    out += texts.NoMatchText;
    out += "</td></tr>";
}
