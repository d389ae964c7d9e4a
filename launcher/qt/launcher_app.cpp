/*
 * Starts the launcher or, when one is already running, says so and asks that one to come forward.
 * The instance check comes before the setup is gathered, so a second start leaves early with exit
 * code 0. A first start builds the window, fills it, shows it and stays in the event loop.
 */
#include "launcher/qt/launcher_app.h"

#include "common/language.h"
#include "launcher/qt/desktop.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/qt/main_form.h"
#include "launcher/qt/platform.h"
#include "launcher/core/platform/launcher_system.h"
#include "launcher/qt/single_instance.h"

#include <QApplication>

int RunLauncher(Desktop& desktop, const QStringList& arguments)
{
    const bool chinese = IsChineseSystem();
    const LauncherTexts texts = LoadLauncherTexts(chinese);
    // No application display name: Qt would append it to every caption ("Error — Velmora").
    QApplication::setDesktopFileName("velmora");

    SingleInstance instance(PrivateRuntimeFolder(), UserTag());
    if (!instance.IsFirst()) {
        // Neither config.ini nor the running launcher's server is touched; the folder
        // argument stays here.
        desktop.ShowMessage(nullptr, Desktop::Icon::None, QString::fromStdString(texts.ProductText),
                            QString::fromStdString(texts.AlreadyRunningText));
        instance.AskFirstToComeForward();
        return 0;
    }

    LauncherSetup setup;
    setup.configFile = QString::fromStdString(ConfigFilePath());
    setup.serverProgram = FindServerProgram();
    setup.launcherPath = QApplication::applicationFilePath();
    setup.publisherText = VELMORA_WEB_HOST;
    setup.publisherPage = QUrl(VELMORA_HOME_PAGE);
    setup.version = VELMORA_VERSION;
    MainForm form(texts, LoadControlTexts(chinese), setup, desktop);
    // Locals are destroyed in reverse order, so the form goes before the instance whose signal it
    // receives.
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &form, &MainForm::BringToFront);
    // value(0) is an empty string when no folder was passed.
    form.LoadSettings(arguments.value(0));
    form.show();
    return QApplication::exec();
}
