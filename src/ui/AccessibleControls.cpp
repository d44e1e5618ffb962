/*
 * Tells screen readers and other assistive tools what the form's own controls are, what they hold
 * and what can be done with them. install() registers a factory with Qt, which calls it when a
 * widget's accessible interface is wanted; the factory picks the matching class by the widget's
 * class name. The classes keep no values of their own: they ask the widget at each call, and leave
 * what they do not answer to QAccessibleWidget.
 */
#include "ui/AccessibleControls.h"

#include "ui/EffectLabel.h"
#include "ui/UpDown.h"
#include "ui/WebLinkLabel.h"

#include <QAccessibleWidget>

namespace {

// An accessible name of the form's own wins over the caption.
QString nameOr(const QWidget *widget, const QString &caption)
{
    return widget->accessibleName().isEmpty() ? caption : widget->accessibleName();
}

// A label shown as static text, with its caption as the name unless the form has set one.
class EffectLabelInterface : public QAccessibleWidget
{
public:
    explicit EffectLabelInterface(EffectLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOr(widget(), static_cast<const EffectLabel *>(widget())->text());
        return QAccessibleWidget::text(t);
    }
};

class WebLinkInterface : public QAccessibleWidget
{
public:
    explicit WebLinkInterface(WebLinkLabel *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const WebLinkLabel *>(widget());
        switch (t) {
        case QAccessible::Name:
            return nameOr(label, label->text());
        // The address is given as the value, so that it can be read out beside the caption.
        case QAccessible::Value:
            return label->url().toString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // Pressing the link through an assistive tool opens its address; other actions are ignored.
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            static_cast<WebLinkLabel *>(widget())->openAddress();
    }
};

// The second base class is what lets tools read and set the position as a number, not just as
// text.
class UpDownInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit UpDownInterface(UpDown *upDown)
        : QAccessibleWidget(upDown, QAccessible::SpinBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast is needed because the caller gets a bare pointer: with two base classes, the
        // value part does not lie at the start of the object.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(upDown()->position());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return upDown()->position(); }
    QVariant maximumValue() const override { return upDown()->maximum(); }
    QVariant minimumValue() const override { return upDown()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

    // Set from outside as if the arrows were pressed, so that what they do follows.
    void setCurrentValue(const QVariant &value) override
    {
        // Going from 3 to 5 takes two steps up, and the second loop then has nothing to do. A step
        // that returns false ends its loop, so a value that cannot be reached does not keep it
        // running. A value that is not a number counts as 0.
        const int wanted = value.toInt();
        while (upDown()->position() < wanted && upDown()->step(TUDBtnType::btNext)) {
        }
        while (upDown()->position() > wanted && upDown()->step(TUDBtnType::btPrev)) {
        }
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }

    void doAction(const QString &action) override
    {
        if (action == increaseAction())
            upDown()->step(TUDBtnType::btNext);
        else if (action == decreaseAction())
            upDown()->step(TUDBtnType::btPrev);
    }

private:
    // The cast holds because the constructor takes nothing but an UpDown.
    UpDown *upDown() const { return static_cast<UpDown *>(widget()); }
};

// Qt asks with the object's own class name and then with those of its base classes, so a class
// derived from one of these three is served too. Qt takes over the interface returned.
QAccessibleInterface *formKitInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("EffectLabel"))
        return new EffectLabelInterface(static_cast<EffectLabel *>(object));
    if (className == QLatin1String("WebLinkLabel"))
        return new WebLinkInterface(static_cast<WebLinkLabel *>(object));
    if (className == QLatin1String("UpDown"))
        return new UpDownInterface(static_cast<UpDown *>(object));
    // Null tells Qt that this factory does not know the class, and it goes on looking elsewhere.
    return nullptr;
}

} // namespace

namespace AccessibleControls {

void install()
{
    // A static local is initialised once, so further calls of install() do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&formKitInterface);
        return true;
    }();
    (void)installed;
}

} // namespace AccessibleControls
