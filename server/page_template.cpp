/*
 * Holds the markup, style sheet and scripts of the folder and search pages as constants and joins
 * them with the interface texts into three strings. BuildPageFragments does the joining;
 * AppendPageEnd later closes a page to which the caller has already added the head, the table head
 * and the rows. The pieces lean on each other: elements opened in one are closed in a later one,
 * and the scripts in the tail look up elements of the head by id. An id or class renamed in one
 * piece must therefore be renamed in the others too.
 */
#include "page_template.h"

#include <initializer_list>
#include <string_view>

namespace {

// The frame is kept as the exact bytes every page sends: each line ends in CR LF, and the
// frame is cut only where an interface text goes in. The style sheet and the three scripts
// are part of what browsers already rely on, so they stay byte for byte as they are.

constexpr std::string_view kHeadUpToTitle =
    "<!DOCTYPE html>\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "<meta charset=\"UTF-8\">\r\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
    "<title>";

// The .progress-bar-container rules style elements that exist only once uploadFiles in the tail
// has created them; its "failed" class on an entry is what turns that entry's bar red. The rules
// for screens up to 767px use the same selectors as the general table rules, so they win only by
// coming later. They hide columns 2 and 3 (date and type) and share the width 70 to 30 between
// name and size. The piece stops inside the value attribute of the search button, whose closing
// quote opens the next piece.
constexpr std::string_view kHeadFromTitleToSearchButton =
    "</title>\r\n"
    "<style>\r\n"
    "a { text-decoration: none; color: #007bff; }\r\n"
    ".progress-bar-container {\r\n"
    "position: fixed;\r\n"
    "top: 50%;\r\n"
    "left: 50%;\r\n"
    "transform: translate(-50%, -50%);\r\n"
    "background-color: #fff;\r\n"
    "border: 1px solid #ccc;\r\n"
    "padding: 20px;\r\n"
    "box-shadow: 0 0 10px rgba(0, 0, 0, 0.5);\r\n"
    "z-index: 9999;\r\n"
    "width: 100%;\r\n"
    "min-height: 300px;\r\n"
    "}\r\n"
    ".progress-bar-container h2 {\r\n"
    "margin-top: 0;\r\n"
    "}\r\n"
    ".progress-bar-container .file-name {\r\n"
    "margin-bottom: 10px;\r\n"
    "}\r\n"
    ".progress-bar-container .progress-bar {\r\n"
    "width: 100%;\r\n"
    "height: 20px;\r\n"
    "border: 1px solid #ccc;\r\n"
    "position: relative;\r\n"
    "}\r\n"
    ".progress-bar-container .progress {\r\n"
    "width: 0%;\r\n"
    "height: 100%;\r\n"
    "background-color: #4CAF50;\r\n"
    "position: absolute;\r\n"
    "top: 0;\r\n"
    "left: 0;\r\n"
    "}\r\n"
    ".progress-bar-container .percent {\r\n"
    "position: absolute;\r\n"
    "top: -20px;\r\n"
    "left: 50%;\r\n"
    "transform: translateX(-50%);\r\n"
    "}\r\n"
    ".progress-bar-container .close-btn {\r\n"
    "position: absolute;\r\n"
    "top: 10px;\r\n"
    "right: 10px;\r\n"
    "cursor: pointer;\r\n"
    "}\r\n"
    ".progress-bar-container .failed .progress {\r\n"
    "background-color: #d9534f;\r\n"
    "}\r\n"
    ".progress-bar-container .upload-status {\r\n"
    "color: #d9534f;\r\n"
    "font-weight: bold;\r\n"
    "margin-top: 5px;\r\n"
    "}\r\n"
    "* {\r\n"
    "box-sizing: border-box;\r\n"
    "}\r\n"
    "body {\r\n"
    "font-family: Arial, sans-serif;\r\n"
    "margin: 0;\r\n"
    "padding: 0;\r\n"
    "}\r\n"
    "@media (min-width: 768px) {\r\n"
    ".container {\r\n"
    "max-width: 960px;\r\n"
    "margin: 0 auto;\r\n"
    "}\r\n"
    "}\r\n"
    ".container {\r\n"
    "padding: 20px;\r\n"
    "}\r\n"
    ".table {\r\n"
    "width: 100%;\r\n"
    "border-collapse: collapse;\r\n"
    "margin-top: 20px;\r\n"
    "border-top: 1px solid #ddd;\r\n"
    "}\r\n"
    ".table th,\r\n"
    ".table td {\r\n"
    "padding: 10px;\r\n"
    "text-align: left;\r\n"
    "border: none;\r\n"
    "border-bottom: 1px solid #ddd;\r\n"
    "}\r\n"
    ".table th:first-child,\r\n"
    ".table td:first-child {\r\n"
    "width: 55%;\r\n"
    "}\r\n"
    ".table th:nth-child(2),\r\n"
    ".table td:nth-child(2) {\r\n"
    "width: 20%;\r\n"
    "}\r\n"
    ".table th:nth-child(3),\r\n"
    ".table td:nth-child(3) {\r\n"
    "width: 15%;\r\n"
    "}\r\n"
    ".table th:nth-child(4),\r\n"
    ".table td:nth-child(4) {\r\n"
    "width: 10%;\r\n"
    "}\r\n"
    ".table td:first-child {\r\n"
    "word-break: break-all;\r\n"
    "}\r\n"
    ".search-box {\r\n"
    "float: left;\r\n"
    "margin-right: 20px;\r\n"
    "}\r\n"
    ".upload-wrapper {\r\n"
    "display: flex;\r\n"
    "justify-content: flex-end;\r\n"
    "}\r\n"
    ".upload-container {\r\n"
    "margin-left: 10px;\r\n"
    "}\r\n"
    "@media only screen and (max-width: 767px) { \r\n"
    ".table td,  \r\n"
    ".table th {  \r\n"
    "  font-size: 14px;\r\n"
    "  padding: 5px;  \r\n"
    "}  \r\n"
    ".table th:first-child,\r\n"
    ".table td:first-child {  \r\n"
    "  width: 70%;  \r\n"
    "}  \r\n"
    ".table th:nth-child(2), \r\n"
    ".table td:nth-child(2) {  \r\n"
    "  display: none; \r\n"
    "}  \r\n"
    ".table th:nth-child(3), \r\n"
    ".table td:nth-child(3) { \r\n"
    "  display: none;  \r\n"
    "} \r\n"
    ".table th:nth-child(4),  \r\n"
    ".table td:nth-child(4) {  \r\n"
    "  width: 30%;   \r\n"
    "  text-align: center; \r\n"
    "}  \r\n"
    "}  \r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<div class=\"container\">\r\n"
    "<div class=\"search-box\">\r\n"
    "<form action=\"/SEARCH\"><input type=\"text\" name=\"q\"><input type=\"submit\" value=\"";

// The file input is hidden because its visible control would carry the browser's own wording; the
// button beside it shows the interface text instead, and the tail's script passes its click on to
// the input by id.
constexpr std::string_view kHeadFromSearchButtonToUploadButton =
    "\"></form>\r\n"
    "</div>\r\n"
    "<div class=\"upload-wrapper\">\r\n"
    "<div class=\"upload-container\">\r\n"
    "<input type=\"file\" id=\"file-input\" multiple style=\"display: none;\">\r\n"
    "<button type=\"button\" id=\"upload-btn\">";

// The webkitdirectory attribute makes the picker choose a folder instead of files. Each file then
// carries its path within that folder in webkitRelativePath, which uploadFiles sends as the file
// name.
constexpr std::string_view kHeadFromUploadButtonToFolderButton =
    "</button>\r\n"
    "</div>\r\n"
    "<div class=\"upload-container\">\r\n"
    "<input type=\"file\" id=\"folder-input\" webkitdirectory multiple style=\"display: none;\">\r\n"
    "<button type=\"button\" id=\"folder-upload-btn\">";

// The "links" element stays empty here; the second script of the tail fills it with the path from
// the root to the current folder.
constexpr std::string_view kHeadFromFolderButton =
    "</button>\r\n"
    "</div>\r\n"
    "</div>\r\n"
    "<br><br><tr><td colspan=\"4\" style=\"text-align: left;\">\r\n"
    "<div id=\"links\" style=\"display: inline-block;\"></div>\r\n"
    " </td></tr>";

// The style sheet sizes the columns by position (55, 20, 15 and 10 percent) and never mentions the
// class names of these cells. Moving a heading therefore also changes its width and whether narrow
// screens show it, and the cells of every row have to keep the same order.
constexpr std::string_view kTableHeadUpToName =
    "<table class=\"table\">\r\n"
    "<thead>\r\n"
    "<tr  style=\"background-color: #f5f5f5;\">\r\n"
    "<th class=\"name-col\">";

constexpr std::string_view kTableHeadFromNameToDate =
    "</th>\r\n"
    "<th class=\"type-col\">";

constexpr std::string_view kTableHeadFromDateToType =
    "</th>\r\n"
    "<th class=\"size-col\">";

constexpr std::string_view kTableHeadFromTypeToSize =
    "</th>\r\n"
    "<th class=\"date-col\">";

// The table body is left open for the rows, and the tail closes it. There is no line end here
// because each row brings its own in front.
constexpr std::string_view kTableHeadFromSize =
    "</th>\r\n"
    "</tr>\r\n"
    "</thead>\r\n"
    "<tbody>";

// The script stands after the elements it looks up, so getElementById finds them when it runs. It
// can call uploadFiles before the text of that function because function declarations are hoisted.
// A folder of exactly 1000 files is still uploaded and one of 1001 only raises the alert; files
// picked singly have no such limit. The piece ends inside the string literal of the alert.
constexpr std::string_view kTailUpToTooManyFiles =
    "</tbody>\r\n"
    "</table>\r\n"
    "</div>\r\n"
    "<script>\r\n"
    "const fileInput = document.getElementById(\"file-input\");\r\n"
    "const uploadBtn = document.getElementById(\"upload-btn\");\r\n"
    "uploadBtn.addEventListener(\"click\", () => {\r\n"
    "fileInput.click();\r\n"
    "});\r\n"
    "fileInput.addEventListener(\"change\", () => {\r\n"
    "const files = fileInput.files;\r\n"
    "if (files.length > 0) {\r\n"
    "uploadFiles(files);\r\n"
    "}\r\n"
    "});\r\n"
    "const folderInput = document.getElementById(\"folder-input\");\r\n"
    "const folderUploadBtn = document.getElementById(\"folder-upload-btn\");\r\n"
    "folderUploadBtn.addEventListener(\"click\", () => {\r\n"
    "folderInput.click();\r\n"
    "});\r\n"
    "folderInput.addEventListener(\"change\", () => {\r\n"
    "const files = folderInput.files;\r\n"
    "if (files.length > 1000) {\r\n"
    "alert(\"";

// The folder input is emptied after uploadFiles has handed over the files, so that choosing the
// same folder again counts as a change. Every file gets its own request and its own entry, and the
// const variables of the loop keep each handler tied to its own file. removeEntry checks the
// parent because the user may have closed an entry before the timer does; the last entry to go
// hides the box. With 512 of 2048 bytes sent the bar stands at 25%. markFailed keeps only the
// first message of an entry.
constexpr std::string_view kTailFromTooManyFilesToFailed =
    "\");\r\n"
    "} else if (files.length > 0) {\r\n"
    "uploadFiles(files);\r\n"
    "}\r\n"
    "folderInput.value = \"\";\r\n"
    "});\r\n"
    "function uploadFiles(files) {\r\n"
    "const progressBarContainer = document.createElement(\"div\");\r\n"
    "progressBarContainer.classList.add(\"progress-bar-container\");\r\n"
    "document.body.appendChild(progressBarContainer);\r\n"
    "for (let i = 0; i < files.length; i++) {\r\n"
    "const file = files[i];\r\n"
    "const fileName = file.webkitRelativePath || file.name;\r\n"
    "const xhr = new XMLHttpRequest();\r\n"
    "const fileProgressContainer = document.createElement(\"div\");\r\n"
    "fileProgressContainer.classList.add(\"file-progress-container\");\r\n"
    "const fileProgressBar = document.createElement(\"div\");\r\n"
    "fileProgressBar.classList.add(\"progress-bar\");\r\n"
    "const fileProgress = document.createElement(\"div\");\r\n"
    "fileProgress.classList.add(\"progress\");\r\n"
    "const fileCloseBtn = document.createElement(\"span\");\r\n"
    "fileCloseBtn.classList.add(\"close-btn\");\r\n"
    "fileCloseBtn.innerHTML = \"&times;\";\r\n"
    "const removeEntry = () => {\r\n"
    "if (fileProgressContainer.parentNode === progressBarContainer) {\r\n"
    "progressBarContainer.removeChild(fileProgressContainer);\r\n"
    "}\r\n"
    "if (progressBarContainer.childNodes.length === 0) {\r\n"
    "progressBarContainer.style.display = \"none\";\r\n"
    "}\r\n"
    "};\r\n"
    "fileCloseBtn.addEventListener(\"click\", removeEntry);\r\n"
    "fileProgressContainer.appendChild(fileCloseBtn);\r\n"
    "fileProgressContainer.appendChild(document.createElement(\"h2\").appendChild(document.createTextNode(fileName)));\r\n"
    "fileProgressContainer.appendChild(fileProgressBar);\r\n"
    "fileProgressBar.appendChild(fileProgress);\r\n"
    "progressBarContainer.appendChild(fileProgressContainer);\r\n"
    "xhr.upload.addEventListener(\"progress\", (event) => {\r\n"
    "if (event.lengthComputable) {\r\n"
    "const percent = Math.round((event.loaded / event.total) * 100);\r\n"
    "fileProgress.style.width = `${percent}%`;\r\n"
    "}\r\n"
    "});\r\n"
    "const markFailed = (text) => {\r\n"
    "if (fileProgressContainer.classList.contains(\"failed\")) {\r\n"
    "return;\r\n"
    "}\r\n"
    "fileProgressContainer.classList.add(\"failed\");\r\n"
    "const status = document.createElement(\"div\");\r\n"
    "status.classList.add(\"upload-status\");\r\n"
    "status.textContent = text;\r\n"
    "fileProgressContainer.appendChild(status);\r\n"
    "};\r\n"
    "const failedText = \"";

constexpr std::string_view kTailFromFailedToLogin =
    "\";\r\n"
    "const loginText = \"";

// The load event fires for any complete response, error statuses included. A request follows
// redirects by itself, so an upload sent to the login page may well end with a success status;
// that is why the final address is tested before the status. A 200 from /Authorization shows
// loginText, a 200 from elsewhere removes the entry after three seconds, and a 500 shows
// failedText. The upload goes to the folder on display: from /SEARCH/docs it is posted to /docs.
constexpr std::string_view kTailFromLoginToRootLink =
    "\";\r\n"
    "xhr.addEventListener(\"load\", () => {\r\n"
    "if (xhr.responseURL && new URL(xhr.responseURL).pathname === \"/Authorization\") {\r\n"
    "markFailed(loginText);\r\n"
    "} else if (xhr.status >= 200 && xhr.status < 300) {\r\n"
    "setTimeout(removeEntry, 3000);\r\n"
    "} else {\r\n"
    "markFailed(failedText);\r\n"
    "}\r\n"
    "});\r\n"
    "xhr.addEventListener(\"error\", () => markFailed(failedText));\r\n"
    "xhr.addEventListener(\"abort\", () => markFailed(failedText));\r\n"
    "xhr.addEventListener(\"timeout\", () => markFailed(failedText));\r\n"
    "var currentPath = window.location.pathname;\r\n"
    "if (currentPath.startsWith(\"/SEARCH\")) {\r\n"
    "currentPath = currentPath.substring(\"/SEARCH\".length); }\r\n"
    "xhr.open(\"POST\", currentPath);\r\n"
    "const formData = new FormData();\r\n"
    "formData.append(\"file\", file, fileName);\r\n"
    "xhr.send(formData);\r\n"
    "}\r\n"
    "}\r\n"
    "</script>\r\n"
    " <script>var url = window.location.pathname; \r\n"
    "var folders = url.split(\"/\"); \r\n"
    "var rootLink = document.createElement(\"a\"); \r\n"
    "rootLink.href = \"/\";\r\n"
    "rootLink.textContent = \"";

// For /SEARCH/docs/2024 the split gives "", "SEARCH", "docs" and "2024"; the loop starts at 1 and
// skips SEARCH, leaving links to /docs and /docs/2024 after the root link. The addresses keep the
// encoded segments, while the visible text is decoded. The last script adds the folder to the
// search form's action, giving /SEARCH/docs here; it strips the prefix first so that searching
// again from a result page does not double it.
constexpr std::string_view kTailFromRootLink =
    "\"; \r\n"
    "var folderLinks = []; \r\n"
    "var folderPath = \"\"; \r\n"
    "for (var i = 1; i < folders.length; i++) { \r\n"
    "  if (decodeURIComponent(folders[i])!=\"SEARCH\") {folderPath += \"/\" + folders[i]; \r\n"
    "  var folderLink = document.createElement(\"a\"); \r\n"
    "  folderLink.href = folderPath; \r\n"
    "  if (decodeURIComponent(folders[i])!=\"SEARCH\") {folderLink.textContent = decodeURIComponent(folders[i]);  \r\n"
    "\t  folderLinks.push(folderLink); }} }\r\n"
    "var linksDiv = document.getElementById(\"links\"); \r\n"
    "linksDiv.appendChild(rootLink);  \r\n"
    "for (var i = 0; i < folderLinks.length; i++) { \r\n"
    "linksDiv.appendChild(document.createTextNode(\" / \")); \r\n"
    "linksDiv.appendChild(folderLinks[i]); } </script> \r\n"
    "<script>\r\n"
    "var currentPath = window.location.pathname;\r\n"
    "if (currentPath.startsWith(\"/SEARCH\")) {\r\n"
    "currentPath = currentPath.substring(\"/SEARCH\".length); }\r\n"
    "var searchForm = document.querySelector('form[action=\"/SEARCH\"]');\r\n"
    "searchForm.action += currentPath;\r\n"
    "</script>\r\n"
    "</body>\r\n"
    "</html>";

// Joins the pieces in order with nothing between them, so the line ends must already be in the
// pieces; an empty piece adds nothing. The views only have to stay valid during the call, since
// the result owns its bytes.
std::string Concatenate(std::initializer_list<std::string_view> pieces)
{
    // The first pass only adds up the lengths, so that one reservation covers all the appends of
    // the second.
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string joined;
    joined.reserve(size);
    for (const std::string_view piece : pieces) {
        joined += piece;
    }
    return joined;
}

}  // namespace

// Each fragment is five frame pieces with four texts between them. All arguments have types that
// fit the same list, so a swapped pair still compiles and shows up only as broken markup or a
// wrong label.
PageFragments BuildPageFragments(const InterfaceTexts& texts)
{
    PageFragments fragments;
    // The first text becomes the page title. The search text lands in an attribute value, while
    // the two upload texts are the content of button elements.
    fragments.pageHead = Concatenate({kHeadUpToTitle, texts.FileListText, kHeadFromTitleToSearchButton,
                                      texts.SearchText, kHeadFromSearchButtonToUploadButton, texts.UploadText,
                                      kHeadFromUploadButtonToFolderButton, texts.UploadFolderText,
                                      kHeadFromFolderButton});
    // The texts follow the column order: name, date, type, size.
    fragments.tableHead = Concatenate({kTableHeadUpToName, texts.NameText, kTableHeadFromNameToDate,
                                       texts.DateModifiedText, kTableHeadFromDateToType, texts.TypeText,
                                       kTableHeadFromTypeToSize, texts.SizeText, kTableHeadFromSize});
    // All four texts land inside JavaScript string literals, where a browser does not decode HTML
    // entities: an "&amp;" in one of them would be shown as those five characters.
    fragments.pageTail = Concatenate({kTailUpToTooManyFiles, texts.TooManyFilesText, kTailFromTooManyFilesToFailed,
                                      texts.UploadEntryFailedText, kTailFromFailedToLogin,
                                      texts.UploadEntryLoginText, kTailFromLoginToRootLink, texts.RootText,
                                      kTailFromRootLink});
    return fragments;
}

// The page must already hold everything up to its last row, because this adds the closing tags of
// the table body, the table and the document.
void AppendPageEnd(std::string& page, const PageFragments& fragments)
{
    // Rows start with a line end but do not finish with one, so this one puts the tail on its own
    // line. Without rows it directly follows the opening tag of the table body.
    page += "\r\n";
    page += fragments.pageTail;
    page += "\r\n";
}
