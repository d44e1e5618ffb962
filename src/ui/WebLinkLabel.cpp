#include "ui/WebLinkLabel.h"

#include "platform/Maker.h"

#include <QDesktopServices>
#include <QMouseEvent>

WebLinkLabel::WebLinkLabel(QWidget *parent)
    : QLabel(parent)
{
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
