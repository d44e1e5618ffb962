#pragma once

#include "settings/HelpWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Routes help requests to the program's help viewer. The viewer is made the first time help
// is asked for and kept for every later request; the router owns it.
class HelpRouter : public QObject
{
    Q_OBJECT

public:
    enum class HelpType { WinHelp, HtmlHelp };

    explicit HelpRouter(QObject *parent = nullptr);
    ~HelpRouter() override;

    // Whether the viewer is there to show help; makes it on the first call.
    bool isHtmlHelpAvailable();

    void setHelpFile(const QString &fileName) { m_helpFile = fileName; }
    QString helpFile() const { return m_helpFile; }
    void setHelpType(HelpType type) { m_helpType = type; }
    HelpType helpType() const { return m_helpType; }

    // Opens the help document `fileName` at its default topic.
    void showHelpFile(const QString &fileName);

    HelpWindow *viewer() const { return m_viewer; }

private:
    QPointer<HelpWindow> m_viewer;
    QString m_helpFile;
    HelpType m_helpType = HelpType::WinHelp;
};

// The help document, named without a folder.
inline constexpr char HelpFileName[] = "purlnote.chm";

// The help command of the main window's menus and the about box: opens the help document at
// its default topic; does nothing when no viewer is available.
void ShowHelpFile(HelpRouter &router);
