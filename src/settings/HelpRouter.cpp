/*
 * Keeps one help viewer for all requests: made when first needed, then told which document to
 * open.
 */
#include "settings/HelpRouter.h"

#include "settings/HelpWindow.h"


HelpRouter::HelpRouter(QObject *parent)
    : QObject(parent)
{
}

HelpRouter::~HelpRouter()
{
    // The viewer is made without a parent, so it is deleted here; the QPointer is null if it has
    // already gone.
    delete m_viewer;
}

bool HelpRouter::isHtmlHelpAvailable()
{
    if (!m_viewer) {
        m_viewer = new HelpWindow;
        m_viewer->setObjectName(QStringLiteral("HelpViewer"));
    }
    return m_viewer != nullptr;
}

void HelpRouter::showHelpFile(const QString &fileName)
{
    if (!isHtmlHelpAvailable())
        return;
    m_viewer->openDocument(fileName);
}

void ShowHelpFile(HelpRouter &router)
{
    if (!router.isHtmlHelpAvailable())
        return;
    router.setHelpFile(QLatin1String(HelpFileName));
    router.setHelpType(HelpRouter::HelpType::HtmlHelp);
    router.showHelpFile(QLatin1String(HelpFileName));
}
