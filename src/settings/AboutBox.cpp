/*
 * Builds the about box and runs it modally. The constructor sets up the controls and fills in the
 * description, then FormCreate() adds the version read from the running program's own file.
 * ShowAbout() keeps the box on the stack and centres it for as long as it is open.
 */
#include "settings/AboutBox.h"

#include "platform/Maker.h"
#include "platform/VersionInfo.h"
#include "settings/HelpRouter.h"
#include "ui/PixelFont.h"
#include "ui/ShowRule.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace {


} // namespace

TAboutBox::TAboutBox(HelpRouter &helpRouter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_helpRouter(helpRouter)
{
    ShowRule::follow(this);
    setupUi(this);
    PixelFont::apply(this);
    setFixedSize(size());
    LabelEffect3->setText(descriptionText());
    BitBtn1->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    FormCreate();
}

QString TAboutBox::descriptionText()
{
    // Both texts go into one arg() call, so a % sequence inside the first is not taken for a place
    // marker.
    return QStringList{
        tr("Purlnote - open text form whene"),
        tr("the link is  on FireFox/IE"),
        tr("By %1  %2").arg(QLatin1String(Maker::CompanyName), QLatin1String(Maker::Telephone)),
        QLatin1String(Maker::PostalBox),
        QLatin1String(Maker::Town),
        QLatin1String(Maker::Country),
    }.join(QLatin1Char('\n'));
}

void TAboutBox::FormCreate()
{
    LabelEffect2->setText(QLatin1String(VersionLabelPrefix) + VersionText(QCoreApplication::applicationFilePath()));
}

void TAboutBox::BitBtn1Click()
{
    ShowHelpFile(m_helpRouter);
}

void ShowAbout(HelpRouter &helpRouter)
{
    TAboutBox box(helpRouter);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The frame is centred, title bar included, because move() places the frame's corner. The
        // connection below has the box as its context and so ends with it, before the captured
        // reference goes stale.
        auto centre = [&box, screen] {
            QRect frame = box.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            box.move(frame.topLeft());
        };
        centre();
        // Centred on the area panels leave free, also when a panel comes or goes meanwhile.
        QObject::connect(screen, &QScreen::availableGeometryChanged, &box, centre);
    }
    box.exec();
}
