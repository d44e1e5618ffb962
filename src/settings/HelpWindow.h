#pragma once

#include "ui_HelpWindow.h"

#include <QUrl>
#include <QWidget>

class QStandardItemModel;

// The help viewer: a document of HTML pages built into the program, with its contents beside
// the page, back and forward. Links to web pages open in the desktop's web browser. Escape and
// Ctrl+W close it.
class HelpWindow : public QWidget, public Ui::HelpWindow
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Where the pages of help document `fileName` are kept; its default topic is index.html
    // there and its contents, in order, are listed in the file "contents".
    static QString documentFolder(const QString &fileName);
    static QUrl defaultTopic(const QString &fileName);
    // The pages of the contents, in order.
    static QStringList contentsPages(const QString &fileName);

    // Shows the document at its default topic, or says that it is missing, and brings the
    // window forward; the same from the menus and from a modal window, and never modal.
    void openDocument(const QString &fileName);

    QTextBrowser *browser() const { return helpBrowser; }
    QStandardItemModel *contents() const { return m_contents; }

private:
    void loadContents(const QString &fileName);
    void showContentsEntry(const QModelIndex &index);
    void followSource(const QUrl &source);
    void bringForward();
    void takeInputBeside(QWidget *modal);

    QStandardItemModel *m_contents = nullptr;
    QString m_document;
};
