#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>
#include <utility>

class QKeyEvent;
class QTableView;

// What the link manager and the record list share: a report-style list of table rows whose
// clicks and double clicks reach the window once the view has selected, and its keys before
// the view takes them, the selected row, and the rule that at most one copy of each window is
// open.
class ListWindow : public QDialog
{
    Q_OBJECT

public:
    int selectedRow() const;

    // Opens `Window` modally unless the one that `open` guards is open; the window is freed
    // when its modal loop ends, also by an error.
    template<typename Window, typename... Args>
    static void showOnce(const QPointer<ListWindow> &open, Args &&...args)
    {
        if (open)
            return;
        const auto window = std::make_unique<Window>(std::forward<Args>(args)...);
        window->exec();
    }

protected:
    // `open` is the window's own guard, set while this window lives.
    ListWindow(QPointer<ListWindow> &open, QWidget *parent, Qt::WindowFlags flags);
    ~ListWindow() override;

    // One line per row, every row of one height, so the view never measures rows one by one.
    void takeList(QTableView *list);
    void selectRow(int row);
    virtual void listClick() = 0;
    virtual void listDoubleClick() = 0;
    // A key pressed in the list; true when the window took it.
    virtual bool listKey(const QKeyEvent &key) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ListWindow> &m_open;
    QTableView *m_list = nullptr;
};
