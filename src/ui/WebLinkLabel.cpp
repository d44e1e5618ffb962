#include "ui/WebLinkLabel.h"

#include "platform/Maker.h"
#include "ui/AccessibleControls.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

WebLinkLabel::WebLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    AccessibleControls::install();
    // Reached by Tab and opened by Enter or Space, as a link in a browser's page is.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("%1 web site").arg(QString::fromLatin1(Maker::CompanyName)));
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setUrl(QUrl(QString::fromLatin1(Maker::WebAddress)));
}

void WebLinkLabel::setUrl(const QUrl &url)
{
    m_url = url;
    setText(url.toString());
}

bool WebLinkLabel::isOpenableWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool WebLinkLabel::openAddress()
{
    if (!isOpenableWebAddress(m_url))
        return false;
    return QDesktopServices::openUrl(m_url);
}

void WebLinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

// A click is a left press and release both on the label.
void WebLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton
                         && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clicked)
        openAddress();
}

void WebLinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        openAddress();
    else
        QLabel::keyPressEvent(event);
}

void WebLinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Drawn in the caption's own colour: the label has no ground of its own to mark.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    painter.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}
