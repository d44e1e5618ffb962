#include "TrayPopupMenu.h"

#include "ui/MarginGradient.h"
#include "platform/Maker.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

const char MarginFontFamily[] = "Courier New";
constexpr int ProductFontPoints = 18;
constexpr int AddressFontPoints = 12;
// Rotation that makes text run from bottom to top.
constexpr qreal UpwardsDegrees = -90.0;

// Pen positions of the three margin texts, relative to the margin's left and bottom edges.
constexpr int TextBottomGap = 5;
constexpr int AddressOffsetX = 30;
constexpr int VersionOffsetX = 45;
constexpr int VersionBottomGap = 50;

QFont marginFont(int points)
{
    QFont font(QString::fromLatin1(MarginFontFamily));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Draws text rotated to read upwards, with the top-left corner of its unrotated cell at
// (x, y): the text then extends upwards from y and rightwards from x.
void drawUpwards(QPainter &painter, int x, int y, const QString &text)
{
    painter.save();
    painter.translate(x, y);
    painter.rotate(UpwardsDegrees);
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), text);
    painter.restore();
}

} // namespace

TrayPopupMenu::TrayPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    updateItemIndent();
}

void TrayPopupMenu::setVersionText(const QString &versionText)
{
    m_versionText = versionText;
    update();
}

QColor TrayPopupMenu::selectedItemColour()
{
    return QColor(80, 222, 248); // 0xF8DE50 in blue-green-red order
}

QColor TrayPopupMenu::itemColour()
{
    return QColor(192, 192, 192); // silver
}

void TrayPopupMenu::changeEvent(QEvent *event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        updateItemIndent();
}

// The style adds its own frame and margin before the contents; the contents margin makes
// up the rest, so that items begin exactly ItemIndent pixels from the menu's left edge.
void TrayPopupMenu::updateItemIndent()
{
    const int styleIndent = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this)
                            + style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    QMargins margins = contentsMargins();
    margins.setLeft(std::max(0, ItemIndent - styleIndent));
    setContentsMargins(margins);
}

void TrayPopupMenu::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), itemColour());

    if (style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this) > 0) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.palette.setColor(QPalette::Window, itemColour());
        style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
    }

    RxPopupMenu1DrawMargin(painter, QRect(0, 0, MarginWidth, height()));

    const auto items = actions();
    for (QAction *action : items) {
        if (!action->isVisible())
            continue;
        const QRect itemRect = actionGeometry(action);
        if (!event->rect().intersects(itemRect))
            continue;
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        option.rect = itemRect;
        RxPopupMenu1DrawItem(painter, option);
    }
}

void TrayPopupMenu::RxPopupMenu1DrawItem(QPainter &painter, QStyleOptionMenuItem option)
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor background = selected ? selectedItemColour() : itemColour();
    painter.fillRect(option.rect, background);

    // The standard drawing paints caption, check mark and separator over that background;
    // without the selected state it keeps the background and the black text.
    option.state &= ~QStyle::State_Selected;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        option.palette.setColor(group, QPalette::Window, background);
        option.palette.setColor(group, QPalette::Button, background);
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option.palette.setColor(group, role, Qt::black);
    }
    painter.save();
    painter.setClipRect(option.rect);
    style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    painter.restore();
}

void TrayPopupMenu::RxPopupMenu1DrawMargin(QPainter &painter, const QRect &margin)
{
    painter.save();
    painter.setClipRect(margin);

    const MarginGradient gradient(margin, selectedItemColour());
    for (const MarginGradient::Band &band : gradient.bands())
        painter.fillRect(band.rect, band.colour);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(gradient.shadowLineX(), margin.top(), gradient.shadowLineX(), margin.bottom());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(gradient.highlightLineX(), margin.top(), gradient.highlightLineX(), margin.bottom());

    // Text is drawn without a background of its own.
    painter.setBackgroundMode(Qt::TransparentMode);
    const int bottom = margin.top() + margin.height();

    painter.setFont(marginFont(ProductFontPoints));
    painter.setPen(Qt::white);
    drawUpwards(painter, margin.left(), bottom - TextBottomGap,
                QLatin1Char(' ') + QString::fromLatin1(Maker::ProductName));

    painter.setFont(marginFont(AddressFontPoints));
    painter.setPen(Qt::red);
    drawUpwards(painter, margin.left() + AddressOffsetX, bottom - TextBottomGap,
                QStringLiteral("  ") + QString::fromLatin1(Maker::WebAddress));
    drawUpwards(painter, margin.left() + VersionOffsetX, bottom - VersionBottomGap,
                tr("Ver %1").arg(m_versionText));

    painter.restore();
}
