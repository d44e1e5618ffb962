#include "ui/ErrorBox.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "platform/AppTitle.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    QApplication::setApplicationName(title);
    // A tray program: closing the last window hides it; only Exit ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.tryBecomeFirst(title)) {
        instance.notifyRunningCopy();
        return 0;
    }

    FormList forms;
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, &QCoreApplication::quit);

    int result = 0;
    {
        TMainForm mainForm;
        QObject::connect(&instance, &SingleInstance::activationRequested, &mainForm, &TMainForm::BringForward);
        mainForm.show();
        result = QApplication::exec();
    }
    return result;
}
