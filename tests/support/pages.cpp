/*
 * Puts together the pages a test expects from the server, out of fixed pieces in the golden folder
 * and rows made here, for comparison with what was received. LinksOf goes the other way and takes
 * the links out of a page.
 */
#include "pages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmora::test {

std::string Golden(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_TEST_SOURCE_DIR) + "/golden/" + name, std::ios::binary);
    // A missing file fails the test but does not stop it; the text is then empty.
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// CR LF goes before each row and once more before the tail, so without rows a single line break
// parts the table head from the tail.
std::string PageWithHead(const std::string& head, const std::string& language, const std::vector<std::string>& rows)
{
    std::string page = Golden(head) + Golden("table_head_" + language + ".html");
    for (const std::string& row : rows) {
        page += "\r\n" + row;
    }
    return page + "\r\n" + Golden("page_tail_" + language + ".html") + "\r\n";
}

}  // namespace

std::string ExpectedPage(const std::string& language, const std::vector<std::string>& rows)
{
    return PageWithHead("page_head_" + language + ".html", language, rows);
}

std::string ExpectedFolderPage(const std::string& language, const std::vector<std::string>& rows)
{
    return PageWithHead("folder_page_head_" + language + ".html", language, rows);
}

// The texts go in as they are: the caller passes href and shownName already encoded and escaped.
std::string FolderRow(const std::string& href, const std::string& shownName, const std::string& date,
                      const std::string& folderText)
{
    return "<tr><td><div style=\"display: flex; align-items: center;\"><img src=\"/images/folder.png\"\"><a href=\""
        + href + "\">" + shownName + "</a></div></td><td>" + date + "</td><td>" + folderText
        + "</td><td></td></tr>";
}

// size is the bare number, since the unit is added here.
std::string FileRow(const std::string& href, const std::string& shownName, const std::string& date,
                    const std::string& type, const std::string& size)
{
    return "<tr><td><a href=\"" + href + "\" target=\"_blank\">" + shownName + "</a></td><td>" + date
        + "</td><td>" + type + "</td><td style=\"text-align: center;\">" + size + " MB</td></tr>";
}

std::vector<std::string> LinksOf(const std::string& page)
{
    const std::string opening = "href=\"";
    std::vector<std::string> links;
    for (std::size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at)) {
        // Moving past the opening makes the next search start inside the value, so no link is
        // found twice. Values are given as written, with no entity or percent decoding.
        at += opening.size();
        const std::size_t end = page.find('"', at);
        links.push_back(page.substr(at, end - at));
    }
    return links;
}

}  // namespace velmora::test
