/*
 * Compares the fixed parts of the HTML pages with stored files in both languages, and checks how a
 * page is closed once its rows are written. The comparison is by exact bytes, so a change to a
 * text or a line end in these fragments also needs the golden files changed.
 */
#include "pages/page_template.h"
#include "text/interface_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The golden files hold the exact bytes browsers get, CR LF line ends included.
std::string Golden(const std::string& name)
{
    // Binary mode keeps Windows from turning CR LF into LF, which would spoil the comparison.
    std::ifstream in(std::string(VELMORA_TEST_SOURCE_DIR) + "/golden/" + name, std::ios::binary);
    // A file that can't be opened is reported by name here, and the comparison then runs against
    // empty text.
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BuildPageFragments, MatchesTheFrameByteForByteInBothLanguages)
{
    struct Case {
        bool chinese;
        std::string suffix;
    };
    for (const Case& c : {Case{false, "en"}, Case{true, "zh"}}) {
        const PageFragments fragments = BuildPageFragments(LoadInterfaceTexts(c.chinese));
        EXPECT_EQ(fragments.pageHead, Golden("page_head_" + c.suffix + ".html")) << c.suffix;
        EXPECT_EQ(fragments.folderPageHead, Golden("folder_page_head_" + c.suffix + ".html")) << c.suffix;
        EXPECT_EQ(fragments.tableHead, Golden("table_head_" + c.suffix + ".html")) << c.suffix;
        EXPECT_EQ(fragments.pageTail, Golden("page_tail_" + c.suffix + ".html")) << c.suffix;
    }
}

TEST(AppendPageEnd, PutsTheTailOnALineOfItsOwnAndEndsWithCrLf)
{
    const PageFragments fragments{"HEAD", "<tbody>", "</tbody>", "FOLDER HEAD"};
    std::string page = "HEAD<tbody>";
    AppendPageEnd(page, fragments);
    EXPECT_EQ(page, "HEAD<tbody>\r\n</tbody>\r\n");
    // Rows are parted by CR LF and the last has none after it, so the line break before the tail
    // is AppendPageEnd's to add, with rows or without.
    page = "HEAD<tbody>\r\n<tr>1</tr>\r\n<tr>2</tr>";
    AppendPageEnd(page, fragments);
    EXPECT_EQ(page, "HEAD<tbody>\r\n<tr>1</tr>\r\n<tr>2</tr>\r\n</tbody>\r\n");
}

}  // namespace
