#pragma once

#include <string>
#include <vector>

namespace velmora::test {

// A golden file of tests/golden: the exact bytes browsers get, CR LF line ends included.
std::string Golden(const std::string& name);

// The search page browsers must get: the fixed frame from the golden files, every row on a line
// of its own, and CR LF after the tail. language is "en" or "zh".
std::string ExpectedPage(const std::string& language, const std::vector<std::string>& rows);
// The same for a folder page, whose head also links to the folder's zip.
std::string ExpectedFolderPage(const std::string& language, const std::vector<std::string>& rows);

std::string FolderRow(const std::string& href, const std::string& shownName, const std::string& date,
                      const std::string& folderText);

std::string FileRow(const std::string& href, const std::string& shownName, const std::string& date,
                    const std::string& type, const std::string& size);

// Every href of a page, in order.
std::vector<std::string> LinksOf(const std::string& page);

}  // namespace velmora::test
