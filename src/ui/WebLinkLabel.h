#pragma once

#include <QLabel>
#include <QUrl>

// The maker's web address as a clickable caption: a click opens it in the default web
// browser, as do Enter and Space when it has the focus. Only http and https addresses are ever
// handed on. The background is not painted; font and colour are the caller's.
class WebLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WebLinkLabel(QWidget *parent = nullptr);

    // Link target and caption.
    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }

    static bool isOpenableWebAddress(const QUrl &url);

public slots:
    // Opens the address; refuses anything but a web address silently. Returns whether it
    // was handed to the browser.
    bool openAddress();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUrl m_url;
    bool m_pressed = false;
};
