/*
 * Checks that the program's windows, help pages and .ui files keep text readable on the
 * backgrounds they fix while the desktop palette is dark. The dark palette is set on the
 * application once, before any window exists, and a new fixture stands under each test. The window
 * tests build a form and hand it to static helpers, which compare palette colours first and then
 * the pixels of a grabbed picture. A helper gives the number of items it checked or -1 at the
 * first failure, so a test that expects an exact count also notices a text that vanished or moved
 * to another ground. The help and .ui tests need no shown window: they walk the loaded documents
 * and the XML.
 */
#include "MainFormFixture.h"
#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "settings/AboutBox.h"
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"
#include "settings/OptionsForm.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "ui/FormList.h"
#include "ui/ReadableText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

namespace {

using ReadableText::contrast;

// The limit is the one ReadableText itself declares, so the tests follow if it changes.
constexpr double ReadableContrast = ReadableText::Floor;

// A desktop's dark palette (Breeze Dark's colours): light text on dark grounds.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(49, 54, 59);
    const QColor base(35, 38, 41);
    const QColor text(252, 252, 252);
    // Active and Inactive get equal colours, so what is drawn from this palette does not depend on
    // whether the test window holds the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::Link, QColor(119, 192, 244));
    }
    // The helpers ask for the Active group by name, so these greys never enter their colour
    // comparisons; they can only show in the pictures of disabled widgets.
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 113, 115));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 113, 115));
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    return palette;
}

// The widget that paints what lies behind `widget`: the nearest one, itself included, that
// fills its background, or the window.
const QWidget *groundOf(const QWidget *widget)
{
    // The window test comes first and ends the climb: a widget without a parent is always a
    // window, so parentWidget() is never null here. A label that does not fill itself, on a panel
    // that does, gives the panel.
    while (!widget->isWindow() && !widget->autoFillBackground())
        widget = widget->parentWidget();
    return widget;
}

} // namespace

// Windows that fix a background colour, under a desktop's dark palette: their texts keep a
// colour that reads on that background, as drawn, and every .ui that fixes a background fixes
// the text colour with it.
class TestDarkPalette : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, unlike the fixture, and as the first member it is
    // destroyed last.
    FormList m_forms;
    // Made anew by init() and dropped by cleanup(), so no test sees the files or settings state of
    // another through it.
    std::unique_ptr<MainFormFixture> m_fixture;
    QPalette m_before;
    // Nothing here starts it; options() only passes its address on, and as a member it outlives
    // the form.
    QTimer m_watcher;
    // The table, the cache and the changes built on both are filled by storeTwoLinks() and stay
    // null in tests that need no links.
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;
    std::unique_ptr<LinkChanges> m_changes;

    // Every text on a fixed background of `window`, checked by colour and on its picture;
    // gives how many were checked.
    static int checkTexts(QWidget *window)
    {
        // Showing comes first because isVisible() is false for the children of a hidden window,
        // and the loop would then check nothing and give 0.
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return -1;
        // This is the dark palette's window colour, 49,54,59. A ground of another colour is taken
        // as one the window fixes itself.
        const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
        int checked = 0;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            const bool label = qobject_cast<QLabel *>(widget) && !qobject_cast<QLabel *>(widget)->text().trimmed().isEmpty();
            // Push buttons and tool buttons are left out because they can paint a face of their
            // own, so groundOf() would not tell what lies behind their text. Check boxes and radio
            // buttons remain.
            const bool textButton = qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QPushButton *>(widget)
                                    && !qobject_cast<QToolButton *>(widget)
                                    && !qobject_cast<QAbstractButton *>(widget)->text().trimmed().isEmpty();
            // Asked by class name, since this widget paints its text itself and need not be a
            // QLabel or a button. Its text is not looked at, so an empty one would count too.
            const bool drawnText = widget->inherits("RotatedLabel");
            if (!widget->isVisible() || !(label || textButton || drawnText))
                continue;
            const QWidget *ground = groundOf(widget);
            // The ground is read in the role it fills itself with, which need not be Window, and
            // in the Active group whatever the focus is.
            const QColor background = ground->palette().color(QPalette::Active, ground->backgroundRole());
            if (background == desktopWindow)
                continue; // the desktop's own pair
            // Counted only past the skips above, so the numbers the tests expect cover visible
            // texts on fixed grounds and no others.
            ++checked;
            const QColor text = widget->palette().color(QPalette::Active, widget->foregroundRole());
            const QString name = window->objectName() + QLatin1Char('.') + widget->objectName();
            if (contrast(text, background) < ReadableContrast) {
                qWarning("%s: text %s on %s", qPrintable(name), qPrintable(text.name()), qPrintable(background.name()));
                return -1;
            }
            // And as drawn: some of its pixels stand out from the background.
            const QImage picture = widget->grab().toImage();
            // A pixel counts by its contrast with the ground, not by matching the text colour.
            // This catches a text whose palette is right but which is painted in a colour close to
            // the ground, or not at all.
            int standing = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    standing += contrast(picture.pixelColor(x, y), background) >= ReadableContrast;
            }
            // Smoothed edges of letters blend into the ground and may miss the limit, so a small
            // number of clear pixels is enough.
            if (standing < 10) {
                qWarning("%s: its text does not show on %s", qPrintable(name), qPrintable(background.name()));
                return -1;
            }
        }
        return checked;
    }

    // Every check box of `window`, as drawn: unticked, its box is a ground its text reads on
    // (not a square as dark as a tick); ticked, the tick stands out in it. Gives how many.
    static int checkBoxesRead(QWidget *window)
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return -1;
        // Unlike checkTexts(), this counts visible check boxes on any ground, the desktop's
        // included, so the two counts for one window can differ.
        int checked = 0;
        for (QCheckBox *box : window->findChildren<QCheckBox *>()) {
            if (!box->isVisible())
                continue;
            ++checked;
            QStyleOptionButton option;
            option.initFrom(box);
            // The style decides where the box sits within the widget; the option carries the
            // widget's rectangle and state that it needs for that.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // Only the look: what ticking does (the autostart entry) stays out of it.
            const QSignalBlocker quiet(box);
            // The state is put back before any of the returns below, and the signal blocker lives
            // to the end of the pass, so none of the three setChecked() calls is heard by the
            // form.
            const bool was = box->isChecked();
            box->setChecked(false);
            // The centre of the empty box serves twice: as the ground compared with the caption's
            // colour, and as the ground the tick must stand out from.
            const QColor inside = box->grab().toImage().pixelColor(indicator.center());
            box->setChecked(true);
            // Only the box is grabbed, so the caption's letters cannot be counted as a tick.
            const QImage ticked = box->grab(indicator).toImage();
            box->setChecked(was);
            const QColor text = box->palette().color(QPalette::Active, box->foregroundRole());
            const QString name = window->objectName() + QLatin1Char('.') + box->objectName();
            if (contrast(inside, text) < ReadableContrast) {
                qWarning("%s: unticked box %s under text %s", qPrintable(name), qPrintable(inside.name()),
                         qPrintable(text.name()));
                return -1;
            }
            int standing = 0;
            for (int y = 0; y < ticked.height(); ++y) {
                for (int x = 0; x < ticked.width(); ++x)
                    standing += contrast(ticked.pixelColor(x, y), inside) >= ReadableContrast;
            }
            if (standing < 5) {
                qWarning("%s: its tick does not show", qPrintable(name));
                return -1;
            }
        }
        return checked;
    }

    // Every cell of a row the list shows unselected, in the colour it is drawn in on the
    // ground it is drawn on, and as drawn; gives how many were checked.
    static int checkListRow(QTableView *list, int row)
    {
        // This waits for the window but does not show it; the callers run checkTexts() first,
        // which does.
        if (!QTest::qWaitForWindowExposed(list->window()))
            return -1;
        const QAbstractItemModel *model = list->model();
        // A selected row is drawn in the highlight colours, which the comparison below does not
        // use. That case and a row past the end give -1, so the caller's count fails instead of
        // matching by chance.
        if (row >= model->rowCount() || list->selectionModel()->isRowSelected(row, {}))
            return -1;
        const QPalette palette = list->palette();
        int checked = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // Hidden columns and empty cells have nothing to read and are not counted; the
            // expected counts are of filled, visible cells.
            if (list->isColumnHidden(column) || index.data().toString().isEmpty())
                continue;
            // Colours the model gives go before the palette's, text and ground each on its own. A
            // model that sets only a white background is thus checked against the palette's text
            // colour, which is the pair that goes wrong in a dark theme.
            const QVariant ownText = index.data(Qt::ForegroundRole);
            const QVariant ownGround = index.data(Qt::BackgroundRole);
            const QColor text = ownText.isValid() ? ownText.value<QBrush>().color() : palette.color(QPalette::Active, QPalette::Text);
            const QColor ground = ownGround.isValid() ? ownGround.value<QBrush>().color() : palette.color(QPalette::Active, QPalette::Base);
            const QString name = list->window()->objectName() + QLatin1Char('.') + index.data().toString();
            ++checked;
            if (contrast(text, ground) < ReadableContrast) {
                qWarning("%s: text %s on %s", qPrintable(name), qPrintable(text.name()), qPrintable(ground.name()));
                return -1;
            }
            // visualRect() is in the viewport's coordinates, so the viewport is grabbed; the
            // list's own coordinates are shifted by its header and frame.
            const QImage picture = list->viewport()->grab(list->visualRect(index)).toImage();
            int standing = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    standing += contrast(picture.pixelColor(x, y), ground) >= ReadableContrast;
            }
            if (standing < 10) {
                qWarning("%s: its text does not show on %s", qPrintable(name), qPrintable(ground.name()));
                return -1;
            }
        }
        return checked;
    }

    // Two links in the table, for the link windows.
    void storeTwoLinks()
    {
        // Two links, because the list tests look at row 1, the second one. The store is opened on
        // the table and cache before the changes object is built on them.
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        m_changes = std::make_unique<LinkChanges>(*m_table, *m_cache);
        // The rows are posted straight to the table and not through m_changes, so the same link is
        // appended to the cache by hand, in the same order. The text fields are filled because
        // checkListRow() passes over empty cells.
        for (const char *link : {"https://bank.example/*", "http://news.example/"}) {
            m_table->BeginInsert();
            m_table->setFieldString(QStringLiteral("Link"), QString::fromLatin1(link));
            m_table->setFieldString(QStringLiteral("MemoData"), QStringLiteral("a note"));
            m_table->setFieldString(QStringLiteral("Comments"), QStringLiteral("a comment"));
            m_table->PostRow();
            m_cache->append(QString::fromLatin1(link));
        }
    }

    LinkWindowsContext linkContext()
    {
        // storeTwoLinks() must have run, as the three pointers are dereferenced here. Windows
        // built on this context are locals of the test functions and so are gone before cleanup()
        // drops the objects.
        return {*m_table, *m_cache, *m_changes, nullptr, nullptr, nullptr, nullptr, nullptr};
    }

private slots:
    void initTestCase()
    {
        // The old palette is kept before the new one replaces it, for cleanupTestCase() to put
        // back.
        m_before = QApplication::palette();
        QApplication::setPalette(darkPalette());
    }

    void cleanupTestCase() { QApplication::setPalette(m_before); }

    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        // If this fails, Qt Test skips the test function that was to follow.
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        // The changes object goes first because it was built on the table and the cache, and the
        // fixture last because the store was opened while it stood. Resetting a null pointer does
        // nothing, so tests without links need no special case.
        m_changes.reset();
        m_table.reset();
        m_cache.reset();
        m_fixture.reset();
    }

    void mainWindow()
    {
        TMainForm form;
        // "IE" and "FireFox" on the light address panel.
        QCOMPARE(checkTexts(&form), 2);
    }

    void note()
    {
        auto *memo = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
        // "Comments", "Max", "Min" and the rotated "INTENSITY".
        const int checked = checkTexts(memo);
        // The note's own text: the desktop's text colour, light in a dark theme, on the
        // caption-text ground, which is light too.
        memo->activateWindow();
        // QWidget::palette() answers for the active group only while a shown window is active, and
        // the colours below are read without naming a group. Without this wait the result would
        // depend on the focus.
        QTRY_VERIFY(memo->isActiveWindow());
        const QPalette palette = memo->memoOne->palette();
        const double noteContrast = contrast(palette.color(QPalette::Text), palette.color(QPalette::Base));
        // QCOMPARE and QVERIFY2 return from the function when they fail, so the count and the
        // contrast are kept in locals and judged only after the note is released.
        memo->Release();
        QCOMPARE(checked, 4);
        QVERIFY2(noteContrast >= ReadableContrast, qPrintable(QString::number(noteContrast)));
    }

    void options()
    {
        OptionsTargets targets;
        // The other targets keep their defaults; the test only looks at the form.
        targets.watcherTimer = &m_watcher;
        TOptionsForm form(targets);
        // "Auto Run Program ", "Right Corner" and "Sync folder".
        QCOMPARE(checkTexts(&form), 3);
        QCOMPARE(checkBoxesRead(&form), 2);
        form.close();
    }

    // The lists' fixed white ground, with an unselected row's every cell on it.
    void linkManager()
    {
        // Has to come before linkContext(), which dereferences what this makes.
        storeTwoLinks();
        TTextInputForm form(linkContext());
        // No exact count is asked here: 0 passes and only -1 fails. The call also shows the window
        // for checkListRow().
        QVERIFY(checkTexts(&form) >= 0);
        QCOMPARE(checkListRow(form.JvListView1, 1), 4);
    }

    void recordList()
    {
        storeTwoLinks();
        TListForm form(*m_table);
        QVERIFY(checkTexts(&form) >= 0);
        // This list is built on the table alone, and two cells of its second row are visible and
        // filled.
        QCOMPARE(checkListRow(form.JvListView1, 1), 2);
    }

    void linkEditor()
    {
        storeTwoLinks();
        TEditLnk editor(linkContext());
        // "Link", "Disable" and "Comments" on its light blue panels.
        QCOMPARE(checkTexts(&editor), 3);
        QCOMPARE(checkBoxesRead(&editor), 1);
    }

    void aboutBox()
    {
        // Its texts lie on its own fixed gradient, in colours of their own.
        HelpRouter router;
        // The router is declared first, so it is still there when the box is destroyed.
        TAboutBox box(router);
        QVERIFY(checkTexts(&box) >= 0);
    }

    // Every piece of text of every help page, in the colour it is drawn in, on the ground it
    // is drawn on: its own, its table cell's, its paragraph's, the page's or the viewer's.
    void helpPages()
    {
        HelpWindow viewer;
        viewer.openDocument(QStringLiteral("purlnote.chm"));
        // The viewer is never shown here, and for a hidden, enabled widget palette() answers with
        // the Active group, so the colours read from this copy do not depend on the focus.
        const QPalette palette = viewer.browser()->palette();
        int fragments = 0;
        int markers = 0;
        for (const QString &page : HelpWindow::contentsPages(QStringLiteral("purlnote.chm"))) {
            const QUrl url(QStringLiteral("qrc") + HelpWindow::documentFolder(QStringLiteral("purlnote.chm")) + page);
            viewer.browser()->setSource(url);
            QCOMPARE(viewer.browser()->source(), url);
            QTextDocument *document = viewer.browser()->document();
            // A page that failed to load would leave next to no text, and the loops below would
            // pass over it without a complaint.
            QVERIFY2(document->characterCount() > 100, qPrintable(page));
            const QTextFrameFormat pageFormat = document->rootFrame()->frameFormat();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                // The ground is narrowed from the outside in, and the last one that is set wins:
                // page, then table cell, then paragraph. A paragraph with its own colour in a
                // coloured cell is judged on the paragraph's; NoBrush means not set and leaves the
                // outer ground.
                QBrush ground = pageFormat.background();
                if (QTextTable *table = QTextCursor(block).currentTable()) {
                    const QBrush cell = table->cellAt(block.position()).format().background();
                    if (cell.style() != Qt::NoBrush)
                        ground = cell;
                }
                if (block.blockFormat().background().style() != Qt::NoBrush)
                    ground = block.blockFormat().background();
                // A list item's bullet or number is drawn in the viewer's text colour.
                if (block.textList()) {
                    // With no ground set anywhere in the page, the viewer's Base colour is what
                    // lies behind. The marker is judged apart from the item's text, because a
                    // colour set on the text does not make the marker readable.
                    const QColor behind = ground.style() != Qt::NoBrush ? ground.color() : palette.color(QPalette::Base);
                    ++markers;
                    QVERIFY2(contrast(palette.color(QPalette::Text), behind) >= ReadableContrast,
                             qPrintable(QStringLiteral("%1: the marker of \"%2\" in %3 on %4")
                                            .arg(page, block.text().left(40), palette.color(QPalette::Text).name(),
                                                 behind.name())));
                }
                // A fragment is a run of text in one format, so one paragraph can give several
                // pairs of colours.
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    // An image sits in the text as a placeholder character that trimmed() keeps,
                    // so it needs the second test.
                    if (fragment.text().trimmed().isEmpty() || fragment.charFormat().isImageFormat())
                        continue;
                    const QTextCharFormat format = fragment.charFormat();
                    const QColor text = format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                                                     : palette.color(QPalette::Text);
                    const QBrush own = format.background();
                    // The fragment's own background goes before the paragraph's ground. A fragment
                    // without a text colour in a white cell is thus judged as the viewer's text
                    // colour on white.
                    const QColor behind = own.style() != Qt::NoBrush     ? own.color()
                                          : ground.style() != Qt::NoBrush ? ground.color()
                                                                          : palette.color(QPalette::Base);
                    ++fragments;
                    QVERIFY2(contrast(text, behind) >= ReadableContrast,
                             qPrintable(QStringLiteral("%1: \"%2\" in %3 on %4")
                                            .arg(page, fragment.text().left(40), text.name(), behind.name())));
                }
            }
        }
        // With an empty contents list the loop would not run at all and the test would pass; these
        // lower bounds prevent that.
        QVERIFY(fragments > 100);
        QVERIFY(markers > 10);
    }

    // A .ui that fixes a widget's background in a colour group fixes its text colour there
    // too, one that reads on it.
    void everyFixedBackgroundHasItsText()
    {
        QDirIterator it(QStringLiteral(PURLNOTE_SOURCE_DIR "/src"), {QStringLiteral("*.ui")}, QDir::Files,
                        QDirIterator::Subdirectories);
        // Counts colour groups, not widgets: a palette that fixes Window in all three groups adds
        // 3.
        int fixed = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            // The widget's name serves only the failure message; the group and role make up the
            // keys of the map.
            QString widget;
            QString group;
            QString role;
            QMap<QString, QColor> colours; // "group/role" of the palette being read
            // These hold the latest colour read until its colorrole element closes.
            // readElementText() also consumes the closing tag of red, green or blue, so those
            // never reach the end-element branch.
            int red = 0, green = 0, blue = 0;
            while (!xml.atEnd()) {
                xml.readNext();
                const QString name = xml.name().toString();
                if (xml.isStartElement()) {
                    if (name == QLatin1String("widget"))
                        widget = xml.attributes().value(QLatin1String("name")).toString();
                    else if (name == QLatin1String("palette"))
                        colours.clear();
                    else if (name == QLatin1String("active") || name == QLatin1String("inactive")
                             || name == QLatin1String("disabled"))
                        group = name;
                    else if (name == QLatin1String("colorrole"))
                        role = xml.attributes().value(QLatin1String("role")).toString();
                    else if (name == QLatin1String("red"))
                        red = xml.readElementText().toInt();
                    else if (name == QLatin1String("green"))
                        green = xml.readElementText().toInt();
                    else if (name == QLatin1String("blue"))
                        blue = xml.readElementText().toInt();
                } else if (xml.isEndElement()) {
                    // For example, role WindowText inside active with 0, 0, 0 is stored as black
                    // under "active/WindowText".
                    if (name == QLatin1String("colorrole"))
                        colours.insert(group + QLatin1Char('/') + role, QColor(red, green, blue));
                    // Judged only when the whole palette is read, since Window and WindowText may
                    // stand in either order.
                    if (name != QLatin1String("palette"))
                        continue;
                    for (const char *g : {"active", "inactive", "disabled"}) {
                        const QString where = QLatin1String(g) + QStringLiteral("/");
                        if (!colours.contains(where + QStringLiteral("Window")))
                            continue;
                        ++fixed;
                        // The last two parts of the path are enough to find the file:
                        // "/a/src/note/X.ui" becomes "note/X.ui".
                        const QString at = file.fileName().section(QLatin1Char('/'), -2) + QLatin1Char(' ') + widget
                                           + QLatin1Char(' ') + QLatin1String(g);
                        // Asked separately because value() gives a default QColor for a missing
                        // key, and the contrast check alone could not tell that from a colour the
                        // file sets.
                        QVERIFY2(colours.contains(where + QStringLiteral("WindowText")), qPrintable(at));
                        QVERIFY2(contrast(colours.value(where + QStringLiteral("WindowText")),
                                          colours.value(where + QStringLiteral("Window")))
                                     >= ReadableContrast,
                                 qPrintable(at));
                    }
                }
            }
            // A parse error also makes atEnd() true, so the loop ends early and quietly; only this
            // tells a broken file from one read to its end.
            QVERIFY2(!xml.hasError(), qPrintable(file.fileName() + QLatin1String(": ") + xml.errorString()));
        }
        // Fails if the folder holds no .ui file or none was found to fix a background, where the
        // loops would have checked nothing.
        QVERIFY(fixed > 0);
    }
};

// Creates the QApplication before the test object, whose palette and timer members and later
// windows depend on it.
QTEST_MAIN(TestDarkPalette)
#include "tst_darkpalette.moc"
