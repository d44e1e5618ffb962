#pragma once

#include <QSplitter>

// A splitter whose handle carries a collapse button: a click on the button folds the first
// pane away, a second click brings it back at its former width. Elsewhere the handle drags.
class NetscapeSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit NetscapeSplitter(QWidget *parent = nullptr);

    bool isCollapsed() const;
    void toggleCollapsed();

protected:
    QSplitterHandle *createHandle() override;

private:
    int m_restoreWidth = 0;
};
