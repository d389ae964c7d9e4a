/*
 * Builds the login page as one string from fixed lines and the interface texts, each passed
 * through HtmlEscape on its way in. LoginPage has LoginForm write everything up to the end of the
 * form, adds the error paragraph when asked, and then closes the card and the document. The style
 * helpers append to the same string, and their order matters because later rules override earlier
 * ones. A separate one-line page sends the browser on to the root.
 */
#include "pages/login_page.h"

#include "text/escape.h"

#include <initializer_list>
#include <string_view>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AppendLines(std::string& page, std::initializer_list<std::string_view> lines)
{
    for (const std::string_view line : lines) {
        page += line;
        page += kLineEnd;
    }
}

// The declarations shared by the text and password inputs.
void AppendInputStyle(std::string& page)
{
    // The list ends with the closing brace, so the caller must have just written a selector line
    // that opens the block.
    AppendLines(page, {"width: 100%;", "padding: 10px;", "font-size: 16px;", "border-radius: 3px;",
                       "border: 1px solid #ccc;", "box-sizing: border-box;", "}"});
}

// Rules after the card's own, for screens narrower than the card and for the dark scheme;
// they change nothing for a desktop browser in its light scheme.
void AppendNarrowScreenStyle(std::string& page)
{
    // The card takes 440px with its padding (400 + 2 * 20). This rule has the same selector as the
    // card's own, so its automatic width wins only by coming later.
    AppendLines(page, {"@media only screen and (max-width: 479px) {", "#login-form {", "width: auto;",
                       "margin: 20px 0;", "}", "input[type=\"user\"],", "input[type=\"password\"],",
                       "button[type=\"submit\"] {", "min-height: 44px;", "white-space: nowrap;", "}", "}"});
}

// Comes last for the same reason. The submit button has no dark rule and keeps its green.
void AppendDarkStyle(std::string& page)
{
    AppendLines(page, {"@media (prefers-color-scheme: dark) {", ":root {", "color-scheme: dark;", "}", "body {",
                       "background-color: #121212;", "color: #e0e0e0;", "}", "#login-form {",
                       "background-color: #1e1e1e;", "box-shadow: 0 2px 5px rgba(0,0,0,0.8);", "}",
                       "input[type=\"user\"],", "input[type=\"password\"] {", "background-color: #2a2a2a;",
                       "color: #e0e0e0;", "border-color: #555;", "}", "}"});
}

void AppendStyle(std::string& page)
{
    // Browsers treat the unknown input type "user" as a text field, but attribute selectors
    // compare the written value, so input[type="text"] does not match it and it needs a selector
    // of its own.
    AppendLines(page, {"<style>", "body {", "font-family: Arial, sans-serif;", "background-color: #f5f5f5;", "}",
                       "#login-form {", "width: 400px;", "margin: 50px auto;", "padding: 20px;",
                       "background-color: #fff;", "border-radius: 5px;", "box-shadow: 0 2px 5px rgba(0,0,0,0.3);",
                       "}", "h1 {", "text-align: center;", "font-size: 24px;", "margin-bottom: 20px;", "}",
                       "label {", "display: block;", "margin-bottom: 10px;", "font-size: 16px;", "}",
                       "input[type=\"text\"], input[type=\"user\"] {"});
    AppendInputStyle(page);
    AppendLines(page, {"input[type=\"text\"], input[type=\"password\"] {"});
    AppendInputStyle(page);
    AppendLines(page, {"button[type=\"submit\"] {", "display: block;", "width: 100%;", "padding: 10px;",
                       "background-color: #4CAF50;", "color: #fff;", "font-size: 16px;", "border-radius: 3px;",
                       "border: none;", "cursor: pointer;", "}", "button[type=\"submit\"]:hover {",
                       "background-color: #3e8e41;", "}", ".error-message { ", "color: red;  ",
                       "margin-top: 10px; } "});
    AppendNarrowScreenStyle(page);
    AppendDarkStyle(page);
    AppendLines(page, {"</style>"});
}

// The page up to and including the form's closing tag.
std::string LoginForm(const InterfaceTexts& texts)
{
    std::string page;
    page.reserve(2048);
    AppendLines(page, {"<!DOCTYPE html>", "<html>", "<head>", "<meta charset=\"UTF-8\">",
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"});
    // The joined strings are temporaries that live until the end of the statement, so the views in
    // the list stay valid while AppendLines copies them.
    AppendLines(page, {"<title>" + HtmlEscape(texts.AccessAuthText) + "</title>"});
    AppendStyle(page);
    // The card's div is left open so that LoginPage can still put the error message inside it.
    AppendLines(page, {"</head>", "<body>", "<div id=\"login-form\">", "<h1>" + HtmlEscape(texts.AccessAuthText) + "</h1>",
                       "<form action=\"/Authorization\" method=\"post\">",
                       "<label for=\"user\">" + HtmlEscape(texts.InputUsernameText) + ": </label>",
                       "<input type=\"user\" id=\"user\" name=\"user\" required>",
                       "<label for=\"password\">" + HtmlEscape(texts.InputPasswordText) + ": </label>",
                       "<input type=\"password\" id=\"password\" name=\"password\" required>",
                       "<button type=\"submit\">" + HtmlEscape(texts.LogInText) + "</button>", "</form>"});
    return page;
}

}  // namespace

std::string LoginPage(const InterfaceTexts& texts, bool withError)
{
    std::string page = LoginForm(texts);
    if (withError) {
        // No line end is added, so the closing div follows on the same line.
        page += "<p class=\"error-message\">" + HtmlEscape(texts.WrongCredentialsRetryText) + "</p>";
    }
    AppendLines(page, {"</div>", "</body>", "</html>"});
    return page;
}

std::string HomeRedirectPage()
{
    // A delay of 0 makes the browser load "/" at once, without needing a redirect status.
    return "<head><meta http-equiv=\"Refresh\" content=\"0; URL=/\" /></head>\r\n";
}
