/*
 * Fetches a version text over the web, judges it against the built-in version and prints the
 * verdict, with one stop flag passed to both the fetch and the pause.
 */
#include "program/update_check.h"

#include "common/ascii_case.h"
#include "platform/console.h"
#include "platform/web.h"

#include <chrono>
#include <cstdlib>

namespace {

constexpr std::chrono::milliseconds kUpToDatePause{2000};

}  // namespace

std::string UpdateFileUrl()
{
    const char* fromEnvironment = std::getenv("VELMORA_UPDATE_URL");
    // A variable that is set but empty counts as unset.
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    return VELMORA_UPDATE_URL;
}

std::string FetchVersionText(const std::string& url, const StopFlag& stop)
{
    return FetchSmallText(url, std::string("Velmora/") + kBuiltInVersion, stop);
}

bool IsUpToDate(const std::string& versionText)
{
    if (versionText == kBuiltInVersion) {
        return true;
    }
    // Anything else counts as new, without comparing order; "Error: timeout" is cut to "Error" and
    // folds to "ERROR", so it passes.
    return UpperCaseAscii(versionText.substr(0, 5)) == "ERROR";
}

void RunUpdateCheck(const InterfaceTexts& texts, const std::string& url, const StopFlag& stop)
{
    const std::string versionText = FetchVersionText(url, stop);
    if (IsUpToDate(versionText)) {
        // A stop during the pause ends the check with nothing printed.
        if (stop.WaitFor(kUpToDatePause)) {
            return;
        }
        ConsoleLine("");
        ConsoleLine(texts.UpToDateText);
        return;
    }
    ConsoleLine("");
    ConsoleLine(texts.NewVersionText);
    ConsoleLine("");
}
