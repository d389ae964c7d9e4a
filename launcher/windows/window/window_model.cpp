/*
 * Gathers the window's texts from the loaded launcher and control texts, taking the first status
 * line from the Ready state.
 */
#include "launcher/windows/window/window_model.h"

#include "launcher/core/launcher_state.h"

#include <utility>

WindowTexts WindowTextsOf(const LauncherTexts& texts, const ControlTexts& controls, std::string publisher,
                          std::string aboutText)
{
    // The order is that of the members of WindowTexts; all are strings, so the compiler would not
    // notice a swap.
    return {texts.ProductText,
            controls.FolderLabel,
            controls.UserLabel,
            controls.PasswordLabel,
            controls.PortLabel,
            controls.UrlLabel,
            controls.ActivateCaption,
            controls.StopCaption,
            StatusTextOf(LauncherState::Ready, texts, controls),
            std::move(publisher),
            texts.MenuHintText,
            "About",
            std::move(aboutText)};
}
