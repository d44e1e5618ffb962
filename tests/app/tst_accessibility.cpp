#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/LinkListModel.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "settings/AboutBox.h"
#include "settings/FontColorDialog.h"
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"
#include "settings/OptionsForm.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "ui/FocusMarkStyle.h"
#include "ui/FormList.h"
#include "ui/UpDown.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include "ui/SwitchedTimer.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The names show() knows. A name added here needs a branch there too, as without one the window
// pointer stays null and show() calls through it.
const QStringList WindowNames{QStringLiteral("main"),    QStringLiteral("options"), QStringLiteral("fonts"),
                              QStringLiteral("about"),   QStringLiteral("help"),    QStringLiteral("note"),
                              QStringLiteral("manager"), QStringLiteral("records"), QStringLiteral("editor")};

// A window shown for a test and how it goes again.
struct Shown
{
    // Not owned by this pointer: `free` knows how the window has to go, by delete or by Release().
    QWidget *window = nullptr;
    std::function<void()> free;
    // Runs at every exit from a test, also when a failed QVERIFY returns early. A copy would free
    // the window twice, so show() hands a Shown out by unique_ptr.
    ~Shown()
    {
        if (free)
            free();
    }
};

// The controls Tab reaches: as Qt walks the focus chain.
QList<QWidget *> tabStops(QWidget *window)
{
    // The focus chain is a ring, so the walk starts after the window and ends when it is back at
    // it. The policy is tested by its Tab bit: a control that takes focus by click only is left
    // out. So is one with a focus proxy, as the focus lands on the proxy, which is counted itself.
    QList<QWidget *> stops;
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled() && !w->focusProxy())
            stops << w;
    }
    return stops;
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(w->metaObject()->className()), w->objectName());
}

} // namespace

// Every window of the program as a screen reader and the keyboard meet it.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is not renewed by init(). keys() finds the note's text
    // field through it by form and component name.
    FormList m_forms;
    // From here to the router, made anew by init() for each data row and reset by cleanup().
    std::unique_ptr<MainFormFixture> m_fixture;
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;
    std::unique_ptr<LinkChanges> m_changes;
    std::unique_ptr<QWidget> m_main;   // the main window's controls the link windows are handed
    std::unique_ptr<HelpRouter> m_router;
    SwitchedTimer m_watcher;

    // Built by position: r1, r2, e1, e2 must stay in this order. It carries references to the
    // table, cache and changes, so it is good only between init() and cleanup(), and a window
    // given it must be gone by then.
    LinkWindowsContext context()
    {
        auto *main = m_main.get();
        return {*m_table, *m_cache, *m_changes, &m_watcher, main->findChild<QRadioButton *>("r1"),
                main->findChild<QRadioButton *>("r2"), main->findChild<QLineEdit *>("e1"),
                main->findChild<QLineEdit *>("e2")};
    }

    // Shows the window named `name`, active, with three links in the table for the link windows.
    std::unique_ptr<Shown> show(const QString &name)
    {
        // Each branch sets both the window and the way it is freed; the common end then shows and
        // activates it.
        auto shown = std::make_unique<Shown>();
        // `w` is captured by value in the inner function because that one runs long after this
        // lambda and its argument are gone.
        const auto owned = [&shown](QWidget *w) {
            shown->window = w;
            shown->free = [w] { delete w; };
        };
        if (name == QLatin1String("main")) {
            owned(new TMainForm);
        } else if (name == QLatin1String("options")) {
            OptionsTargets targets;
            targets.watcherTimer = &m_watcher;
            owned(new TOptionsForm(targets));
        } else if (name == QLatin1String("fonts")) {
            owned(new FontColorDialog);
        } else if (name == QLatin1String("about")) {
            owned(new TAboutBox(*m_router));
        } else if (name == QLatin1String("help")) {
            auto *help = new HelpWindow;
            help->openDocument(QStringLiteral("purlnote.chm"));
            owned(help);
        } else if (name == QLatin1String("note")) {
            // A note window is made by its class's CreateInstance() and ended with Release(), so
            // it does not go through owned(), which would delete it.
            auto *note = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
            note->memoOne->setPlainText(QStringLiteral("old"));
            shown->window = note;
            shown->free = [note] { note->Release(); };
        } else if (name == QLatin1String("manager")) {
            owned(new TTextInputForm(context()));
        } else if (name == QLatin1String("records")) {
            // A note window to send a record into.
            auto *note = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
            auto *records = new TListForm(*m_table);
            shown->window = records;
            // The records window goes first, so the note it sends records into outlives it.
            shown->free = [note, records] {
                delete records;
                note->Release();
            };
        } else if (name == QLatin1String("editor")) {
            owned(new TEditLnk(context()));
        }
        shown->window->show();
        shown->window->activateWindow();
        // Only a warning: the test goes on, and one that needs the focus then fails at its own
        // check.
        if (!QTest::qWaitForWindowActive(shown->window))
            qWarning("%s not activated", qPrintable(name));
        return shown;
    }

    static void windowsTable()
    {
        QTest::addColumn<QString>("window");
        for (const QString &name : WindowNames)
            QTest::newRow(qPrintable(name)) << name;
    }

private slots:
    // Once, before the first window is shown, as tabCyclesThroughEveryControl() looks for the
    // focus mark in the controls' pictures.
    void initTestCase() { FocusMarkStyle::install(); }

    void init()
    {
        // First to be made and last to go, so the link store is opened and closed within the
        // fixture's life.
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        m_changes = std::make_unique<LinkChanges>(*m_table, *m_cache);
        // The rows and the cache are filled in the same order. keys_data() counts on it: row 0 is
        // a, row 1 is b, row 2 is c.
        for (const char *letter : {"a", "b", "c"}) {
            m_table->BeginInsert();
            m_table->setFieldString(QStringLiteral("Link"), QStringLiteral("http://%1.example/").arg(letter));
            m_table->setFieldString(QStringLiteral("MemoData"), QStringLiteral("note %1").arg(letter));
            m_table->setFieldString(QStringLiteral("Comments"), QStringLiteral("comment %1").arg(letter));
            m_table->PostRow();
            m_cache->append(QStringLiteral("http://%1.example/").arg(letter));
        }
        // context() finds these by object name, so the names here and there must agree.
        m_main = std::make_unique<QWidget>();
        for (const char *radio : {"r1", "r2"})
            (new QRadioButton(m_main.get()))->setObjectName(QLatin1String(radio));
        for (const char *edit : {"e1", "e2"})
            (new QLineEdit(m_main.get()))->setObjectName(QLatin1String(edit));
        m_router = std::make_unique<HelpRouter>();
        // A global that outlives a test. Left true by an earlier row, it would make keys() report
        // "new" for a link opened to edit.
        LinkEditorNewMode = false;
    }

    void cleanup()
    {
        // Users go before what they use: the changes hold the table and the cache, so they are
        // reset ahead of both.
        stopWaitingForModals();
        m_router.reset();
        m_main.reset();
        m_changes.reset();
        m_table.reset();
        m_cache.reset();
        m_fixture.reset();
    }

    // Each control the keyboard reaches, and each of the kit's own, tells a screen reader
    // what it is for.
    void everyControlIsNamed_data() { windowsTable(); }

    void everyControlIsNamed()
    {
        QFETCH(QString, window);
        const auto shown = show(window);
        QStringList unnamed;
        int controls = 0;
        for (QWidget *w : shown->window->findChildren<QWidget *>()) {
            // These are checked even when Tab does not reach them, as a screen reader can still
            // come across a label or a link.
            const bool kit = w->inherits("EffectLabel") || w->inherits("UpDown") || w->inherits("WebLinkLabel")
                             || w->inherits("RotatedLabel") || w->inherits("QSlider");
            if (!w->isVisibleTo(shown->window) || !((w->focusPolicy() & Qt::TabFocus) || kit))
                continue;
            ++controls;
            // A control without an accessible interface counts as unnamed, and so does one whose
            // name is only blanks.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << describe(w);
        }
        // Without this, a window in which no control was found would pass.
        QVERIFY(controls > 0);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(u' ')));
    }

    // Tab goes through every control once and comes back to the first, and each control looks
    // different while it has the focus, under the desktop's light palette and a dark one.
    void tabCyclesThroughEveryControl_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("dark");
        for (const QString &name : WindowNames) {
            QTest::newRow(qPrintable(name + QStringLiteral(" light"))) << name << false;
            QTest::newRow(qPrintable(name + QStringLiteral(" dark"))) << name << true;
        }
    }

    void tabCyclesThroughEveryControl()
    {
        QFETCH(QString, window);
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark) {
            // The two colours are the button's and the window's; QPalette works out the rest from
            // them, and the highlight is then set by hand.
            QPalette palette(QColor(49, 54, 59), QColor(35, 38, 41));
            palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
            QApplication::setPalette(palette);
        }
        // Declared before the window, so it runs after the window is freed, and also when a check
        // fails. The next row then starts from the desktop's own palette.
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        const auto shown = show(window);
        const QList<QWidget *> stops = tabStops(shown->window);
        QVERIFY(!stops.isEmpty());
        // From the control the window opens with, as the user meets it.
        QWidget *first = stops.contains(QApplication::focusWidget()) ? QApplication::focusWidget() : stops.first();
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        // As after any Tab: styles mark the focus once the keyboard has moved it.
        shown->window->setAttribute(Qt::WA_KeyboardFocusChange);
        QTest::qWait(20);

        // Four things move together from here on: the controls visited, the one with the focus,
        // its picture taken while focused, and those whose picture did not change when the focus
        // left.
        QList<QWidget *> visited{first};
        QStringList unmarked;
        QWidget *current = first;
        QImage focused = current->grab().toImage();
        // A page's links take Tab one by one before it moves on: allow for them, not a trap.
        for (int press = 0; press < 200; ++press) {
            QTest::keyClick(current, Qt::Key_Tab);
            QWidget *next = QApplication::focusWidget();
            // Focus that is lost or has left the window ends the test here, naming the control it
            // was on.
            QVERIFY2(next && shown->window->isAncestorOf(next), qPrintable(describe(current)));
            // The control used this Tab itself, as a page does to go to its next link. The press
            // still counts towards the 200.
            if (next == current)
                continue;
            // Taken again now that the focus has moved on: the same picture with and without focus
            // means nothing marks it. This stands before the check for the first control, so the
            // last one in the ring is tested too.
            if (current->grab().toImage() == focused)
                unmarked << describe(current);
            if (next == first)
                break;
            // Catches a ring that leaves the first control out: with A, B, C and then B again, Tab
            // would never return to A.
            QVERIFY2(!visited.contains(next), qPrintable(describe(next) + QStringLiteral(" reached twice")));
            visited << next;
            current = next;
            focused = current->grab().toImage();
        }
        // Fails when the presses ran out before Tab came round.
        QCOMPARE(QApplication::focusWidget(), first);
        QStringList missed;
        // Of a group of radio buttons Tab reaches one, the arrow keys the others.
        const auto groupVisited = [&visited](const QWidget *w) {
            const auto *radio = qobject_cast<const QRadioButton *>(w);
            return radio && radio->autoExclusive()
                   && std::any_of(visited.begin(), visited.end(), [radio](const QWidget *v) {
                          return qobject_cast<const QRadioButton *>(v) && v->parentWidget() == radio->parentWidget();
                      });
        };
        for (QWidget *w : stops) {
            if (!visited.contains(w) && !groupVisited(w))
                missed << describe(w);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("missed: ") + missed.join(u' ')));
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("focus not shown: ") + unmarked.join(u' ')));
    }

    // Keys pressed where the window puts the focus when it opens, and what they did.
    void keys_data()
    {
        // The third column lists events in the order keys() notes them: dialogs as they appear,
        // then the note's text, then how the window was left.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QStringList>("happened");
        const auto rows = [](const char *links) { return QStringLiteral("rows ") + QLatin1String(links); };
        QTest::newRow("manager down") << "manager" << QKeySequence(Qt::Key_Down) << QStringList{"row 1"};
        // Down goes from row 0 to row 1, so Return opens b; the editor is cancelled and row 1
        // stays selected.
        QTest::newRow("manager enter") << "manager" << QKeySequence(Qt::Key_Down, Qt::Key_Return)
                                       << QStringList{"edit http://b.example/", "row 1"};
        QTest::newRow("manager keypad enter")
            << "manager" << QKeySequence(Qt::Key_Enter | Qt::KeypadModifier)
            << QStringList{"edit http://a.example/", "row 0"};
        QTest::newRow("manager insert") << "manager" << QKeySequence(Qt::Key_Insert) << QStringList{"new", "row 0"};
        // Once a question box was answered, keys() lists the links left instead of the selected
        // row: b is gone, a and c remain.
        QTest::newRow("manager delete") << "manager" << QKeySequence(Qt::Key_Down, Qt::Key_Delete)
                                        << QStringList{"asked Are You Sure?", rows("a,c")};
        QTest::newRow("manager end") << "manager" << QKeySequence(Qt::Key_End) << QStringList{"row 2"};
        QTest::newRow("manager home") << "manager" << QKeySequence(Qt::Key_End, Qt::Key_Home) << QStringList{"row 0"};
        QTest::newRow("manager escape") << "manager" << QKeySequence(Qt::Key_Escape) << QStringList{"closed"};
        QTest::newRow("manager ctrl+f, escape twice")
            << "manager" << QKeySequence(Qt::CTRL | Qt::Key_F, QKeyCombination(Qt::Key_B), QKeyCombination(Qt::Key_Escape),
                            QKeyCombination(Qt::Key_Escape))
            << QStringList{"closed"};
        // The first "note" is the label keys() puts in front; "note b" is the text of the second
        // record.
        QTest::newRow("records enter") << "records" << QKeySequence(Qt::Key_Down, Qt::Key_Return)
                                       << QStringList{"note note b", "closed"};
        QTest::newRow("records escape") << "records" << QKeySequence(Qt::Key_Escape) << QStringList{"closed"};
        QTest::newRow("help escape") << "help" << QKeySequence(Qt::Key_Escape) << QStringList{"closed"};
        QTest::newRow("help ctrl+w") << "help" << QKeySequence(Qt::CTRL | Qt::Key_W) << QStringList{"closed"};
        QTest::newRow("note escape") << "note" << QKeySequence(Qt::Key_Escape) << QStringList{"closed"};
    }

    void keys()
    {
        QFETCH(QString, window);
        QFETCH(QKeySequence, keys);
        QFETCH(QStringList, happened);
        const auto shown = show(window);
        QStringList seen;
        // Both answers are set up before any key is sent, as a modal dialog can hold keyClick()
        // until it is closed. The editor is cancelled, so the table stays as it was.
        auto editor = whenModal<TEditLnk>([&seen](TEditLnk *e) {
            seen << (LinkEditorNewMode ? QStringLiteral("new") : QStringLiteral("edit ") + e->edText->text());
            e->reject();
        });
        auto box = whenModal<QMessageBox>([&seen](QMessageBox *b) {
            seen << QStringLiteral("asked ") + b->text();
            b->button(QMessageBox::Yes)->click();
        });
        for (int i = 0; i < keys.count(); ++i) {
            // Asked anew for each key, since the one before may have moved the focus, as Ctrl+F
            // may.
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, keys[i].key(), keys[i].keyboardModifiers());
        }
        QTest::qWait(20);
        if (qobject_cast<TListForm *>(shown->window)) {
            const auto *note = qobject_cast<QPlainTextEdit *>(m_forms.findFormComponent(QStringLiteral("frmMemo.memoOne")));
            QVERIFY(note);
            // An empty note adds nothing, so Escape in the records window gives just "closed".
            if (!note->toPlainText().isEmpty())
                seen << QStringLiteral("note ") + note->toPlainText();
        }
        // Read after the window may have closed: closing has to hide it and not delete it, as
        // Shown still frees it later.
        if (!shown->window->isVisible()) {
            seen << QStringLiteral("closed");
        } else if (auto *manager = qobject_cast<TTextInputForm *>(shown->window)) {
            if (*box) {
                QStringList links;
                for (int row = 0; row < manager->model().rowCount(); ++row)
                    links << manager->model().row(row).caption.mid(7, 1);
                seen << QStringLiteral("rows ") + links.join(u',');
            } else {
                seen << QStringLiteral("row %1").arg(manager->selectedRow());
            }
        }
        // Joined into one string so that a failure prints both lists whole.
        QCOMPARE(seen.join(u'|'), happened.join(u'|'));
    }

    // The kit's own controls say what kind of control they are, and the up-down its value,
    // which a screen reader can set as the arrows would.
    void kitControlsSayWhatTheyAre()
    {
        const auto shown = show(QStringLiteral("about"));
        // A name that is not found gives NoRole, so the comparison fails instead of a null pointer
        // being used.
        const auto role = [&shown](const char *name) {
            QWidget *w = shown->window->findChild<QWidget *>(QLatin1String(name));
            return w ? QAccessible::queryAccessibleInterface(w)->role() : QAccessible::NoRole;
        };
        QCOMPARE(role("LabelEffect1"), QAccessible::StaticText);
        QCOMPARE(QAccessible::queryAccessibleInterface(shown->window->findChild<QWidget *>("LabelEffect1"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Purlnote"));
        QCOMPARE(role("psvWebLabel1"), QAccessible::Link);

        UpDown upDown;
        upDown.setRange(0, 3);
        upDown.setPosition(1);
        QSignalSpy clicks(&upDown, &UpDown::Click);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&upDown);
        QCOMPARE(iface->role(), QAccessible::SpinBox);
        QAccessibleValueInterface *value = iface->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 1);
        QCOMPARE(value->maximumValue().toInt(), 3);
        value->setCurrentValue(5);   // stops at the bound, as the arrows do
        QCOMPARE(upDown.position(), 3);
        // From 1 to 3 is two steps, each with its own Click; the part of the 5 beyond the bound
        // gives none.
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("3"));
        // The arrow goes on from the value the screen reader set: 3 becomes 2.
        QTest::keyClick(&upDown, Qt::Key_Down);
        QCOMPARE(upDown.position(), 2);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
