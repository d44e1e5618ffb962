/*
 * Shows a help document from the program's resources, with a list of its pages beside the browser.
 * openDocument fills the list when the document's name changes, sets the start page and then
 * brings the window forward. The browser's source is the one state that navigation shares: links,
 * buttons and list entries all change it, and its sourceChanged signal leads to followSource,
 * which updates the title and the marked row. The list must therefore be filled before the source
 * is set.
 */
#include "settings/HelpWindow.h"

#include "ui/LanguageCatalogs.h"
#include "ui/ShowRule.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QWindow>

namespace {

constexpr char HelpRoot[] = ":/help/";
constexpr char DefaultTopicPage[] = "index.html";
constexpr char ContentsListFile[] = "contents";
// The item role that holds a row's page URL; loadContents writes it, showContentsEntry and
// followSource read it.
constexpr int PageRole = Qt::UserRole + 1;
constexpr int ContentsWidth = 250;
constexpr int PageWidth = 690;

// Takes the text between the title tags, which may span lines, and trims it. A page that cannot be
// opened or has no title gives an empty string.
QString pageTitle(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = title.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_contents(new QStandardItemModel(this))
{
    ShowRule::follow(this);
    setupUi(this);
    contentsView->setModel(m_contents);
    splitter->setSizes({ContentsWidth, PageWidth});
    splitter->setStretchFactor(1, 1);

    backButton->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    forwardButton->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    homeButton->setIcon(QIcon::fromTheme(QStringLiteral("go-home")));
    backButton->setShortcut(QKeySequence::Back);
    forwardButton->setShortcut(QKeySequence::Forward);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);

    QTextBrowser *page = helpBrowser;
    connect(backButton, &QToolButton::clicked, page, &QTextBrowser::backward);
    connect(forwardButton, &QToolButton::clicked, page, &QTextBrowser::forward);
    connect(homeButton, &QToolButton::clicked, page, &QTextBrowser::home);
    connect(page, &QTextBrowser::backwardAvailable, backButton, &QToolButton::setEnabled);
    connect(page, &QTextBrowser::forwardAvailable, forwardButton, &QToolButton::setEnabled);
    connect(page, &QTextBrowser::sourceChanged, this, &HelpWindow::followSource);
    connect(contentsView, &QListView::activated, this, &HelpWindow::showContentsEntry);
    // One click may send both signals, depending on the desktop's style; showContentsEntry ignores
    // the second, as the page is then already the source.
    connect(contentsView, &QListView::clicked, this, &HelpWindow::showContentsEntry);
}

QString HelpWindow::documentFolder(const QString &fileName)
{
    // The pages in the program's language where it has them, else the English ones.
    const QString language = LanguageCatalogs::programLanguage();
    // Only the start page is looked for: a translation without it is passed over as a whole, so
    // list and pages come from one folder. Language "de" and "purlnote.chm" give
    // ":/help/de/purlnote.chm/", or ":/help/purlnote.chm/" as the fallback.
    if (!language.isEmpty()) {
        const QString translated = QLatin1String(HelpRoot) + language + QLatin1Char('/') + fileName + QLatin1Char('/');
        if (QFile::exists(translated + QLatin1String(DefaultTopicPage)))
            return translated;
    }
    return QLatin1String(HelpRoot) + fileName + QLatin1Char('/');
}

QUrl HelpWindow::defaultTopic(const QString &fileName)
{
    // The folder already begins with ":/", so the prefix "qrc" makes a URL of it, as in
    // "qrc:/help/purlnote.chm/index.html".
    return QUrl(QStringLiteral("qrc") + documentFolder(fileName) + QLatin1String(DefaultTopicPage));
}

QStringList HelpWindow::contentsPages(const QString &fileName)
{
    QFile list(documentFolder(fileName) + QLatin1String(ContentsListFile));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QStringList pages;
    for (const QByteArray &line : list.readAll().split('\n')) {
        // Trimming also takes off the "\r" of a CRLF file, which would otherwise become part of
        // the page's name.
        const QString page = QString::fromUtf8(line).trimmed();
        if (!page.isEmpty())
            pages << page;
    }
    return pages;
}

void HelpWindow::openDocument(const QString &fileName)
{
    if (fileName != m_document) {
        m_document = fileName;
        loadContents(fileName);
    }
    QTextBrowser *page = helpBrowser;
    if (!QFile::exists(documentFolder(fileName) + QLatin1String(DefaultTopicPage))) {
        // Clearing the history also signals that there is no way back or forward, which disables
        // both buttons.
        page->clearHistory();
        page->setHtml(tr("<h2>Help is missing</h2><p>The help document \"%1\" is not part of this program.</p>")
                          .arg(fileName.toHtmlEscaped()));
    } else if (page->source() != defaultTopic(fileName)) {
        // Skipped when the start page is already shown, so asking for help again leaves the
        // reader's place on it alone.
        page->setSource(defaultTopic(fileName));
    }
    bringForward();
}

void HelpWindow::loadContents(const QString &fileName)
{
    m_contents->clear();
    const QString folder = documentFolder(fileName);
    for (const QString &file : contentsPages(fileName)) {
        auto *entry = new QStandardItem(pageTitle(folder + file));
        // Built in the same form as defaultTopic, because followSource finds the row by comparing
        // whole URLs.
        entry->setData(QUrl(QStringLiteral("qrc") + folder + file), PageRole);
        m_contents->appendRow(entry);
    }
}

void HelpWindow::showContentsEntry(const QModelIndex &index)
{
    const QUrl page = index.data(PageRole).toUrl();
    if (page.isValid() && page != helpBrowser->source())
        helpBrowser->setSource(page);
}

void HelpWindow::followSource(const QUrl &source)
{
    // Rows hold URLs without a fragment, so "index.html#keys" has to lose "#keys" to match its
    // row. A null string removes the "#" as well.
    QUrl page = source;
    page.setFragment(QString());
    const QString title = helpBrowser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Purlnote Help") : tr("Purlnote Help - %1").arg(title));
    for (int row = 0; row < m_contents->rowCount(); ++row) {
        if (m_contents->item(row)->data(PageRole).toUrl() == page) {
            contentsView->setCurrentIndex(m_contents->index(row, 0));
            return;
        }
    }
    contentsView->clearSelection();
}

void HelpWindow::bringForward()
{
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    takeInputBeside(QApplication::activeModalWidget());
    raise();
    activateWindow();
}

void HelpWindow::takeInputBeside(QWidget *modal)
{
    // A modal window (the about box) blocks every window but those it owns. The viewer stays
    // what it is from the menus, a window of its own that is never modal, and is owned by the
    // modal one, on this side only, while that is open: both take input, and either closes.
    // The owner is set after the showing, so the window manager sees the viewer unchanged.
    QWindow *viewer = windowHandle();
    QWindow *owner = modal && modal != this ? modal->windowHandle() : nullptr;
    // Returning when the owner is already set also keeps a second connection from being made for
    // the same modal window.
    if (!viewer || !owner || viewer->transientParent() == owner)
        return;
    viewer->setTransientParent(owner);
    // The viewer lets go of its owner once that is hidden, unless another owner has been set
    // meanwhile. With the viewer as context, the connection ends when the viewer is destroyed.
    connect(owner, &QWindow::visibleChanged, viewer, [viewer, owner](bool visible) {
        if (!visible && viewer->transientParent() == owner)
            viewer->setTransientParent(nullptr);
    });
}
