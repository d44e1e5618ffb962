#pragma once

#include <QColor>
#include <QMenu>
#include <QString>

class QPainter;
class QStyleOptionMenuItem;

// The tray icon's menu, drawn by itself: coloured item backgrounds and a left margin
// strip with a gradient, the product name, the maker's address and the version,
// all reading upwards.
class TrayPopupMenu : public QMenu
{
    Q_OBJECT

public:
    static constexpr int MarginWidth = 70;
    // Items start one pixel right of the margin.
    static constexpr int ItemIndent = MarginWidth + 1;

    explicit TrayPopupMenu(QWidget *parent = nullptr);

    // Shown in the margin after "Ver ".
    void setVersionText(const QString &versionText);
    QString versionText() const { return m_versionText; }

    static QColor selectedItemColour();
    static QColor itemColour();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

    void RxPopupMenu1DrawItem(QPainter &painter, QStyleOptionMenuItem option);
    void RxPopupMenu1DrawMargin(QPainter &painter, const QRect &margin);

private:
    void updateItemIndent();

    QString m_versionText;
};
