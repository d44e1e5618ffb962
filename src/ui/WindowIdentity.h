#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

class QWidget;

// The name a window manager or compositor rule knows one kind of window by. Qt gives every
// window of a program the same X11 WM_CLASS and Wayland app id; this gives one window its own:
// the instance part of WM_CLASS (the class part stays the program's, which desktops match with
// its menu entry), and the app id on Wayland.
class WindowIdentity
{
public:
    explicit WindowIdentity(QByteArray name)
        : m_name(std::move(name))
    {
    }

    QByteArray name() const { return m_name; }

    // Writes the window's WM_CLASS; call as it is shown (its Show event comes before it is
    // mapped), since the window manager reads it when the window maps. Elsewhere than X11 this
    // does nothing.
    void markX11(QWidget *window) const;

    // While it lives, a window shown on Wayland takes the name as its app id: Qt reads the
    // program's desktop file name when it makes the window's surface, on its first showing.
    class ShowingScope
    {
    public:
        explicit ShowingScope(const WindowIdentity &identity);
        ~ShowingScope();
        ShowingScope(const ShowingScope &) = delete;
        ShowingScope &operator=(const ShowingScope &) = delete;

    private:
        bool m_active = false;
        QString m_saved;
    };

private:
    QByteArray m_name;
};
