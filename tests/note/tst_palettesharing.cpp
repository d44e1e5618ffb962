/*
 * Checks that palettes with equal content are exchanged for one shared instance, so that controls
 * in different note windows are drawn with the same palette cache key. Two tests put palettes
 * straight into a PalettePool; the others open real note windows and look at the keys, the pixels
 * or the style objects in use. A recording proxy style supplies the keys. The settings file name
 * is set before the first window opens, and windows still open after a test are released through
 * the form list.
 */
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "ui/PalettePool.h"
#include "ui/PaletteSharingStyle.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>
#include <vector>

namespace {

QPalette paletteWith(QPalette::ColorRole role, const QColor &color)
{
    // Each call builds its own palette data, as every new widget does.
    QPalette palette = QGuiApplication::palette();
    // Without a colour group the call sets the role in all groups, and it also marks the role as
    // explicitly set.
    palette.setColor(role, color);
    return palette;
}

// The application's style, noting the palette keys that complex controls are drawn with.
class KeyRecordingStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of its base, so it gets a fresh style made by name and not the
    // application's own object.
    KeyRecordingStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        // Keys are noted in drawing order under the widget's object name; unnamed widgets and a
        // null widget share the empty name.
        keys[widget ? widget->objectName() : QString()].push_back(option->palette.cacheKey());
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    // Mutable because drawComplexControl is const.
    mutable std::map<QString, std::vector<qint64>> keys;
};

} // namespace

class TestPaletteSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sharedKey_data();
    void sharedKey();
    void leastRecentlyUsedGoesFirst();
    void replacedWindowsDrawWithOneKey();
    void drawsAsTheApplicationStyle();
    void everyFormWidgetHasTheListsStyle();

private:
    TfrmMemo *createMemo();
    // The keys the style drew each named complex control of a new note window with.
    std::map<QString, qint64> drawnKeys(QStyle &style, KeyRecordingStyle &recorder);

    FormList m_forms;
    QTemporaryDir m_dir;
};

void TestPaletteSharing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SettingsFileName = m_dir.filePath(QStringLiteral("purlnote.ini"));
    // A text cursor that blinks could differ between two pictures of one window.
    QApplication::setCursorFlashTime(0);
}

void TestPaletteSharing::cleanup()
{
    for (TFormBase *form : m_forms.forms())
        form->Release();
    // Release must take a form off the list at once, or this fails the test that left the window
    // open.
    QCOMPARE(m_forms.count(), 0);
}

TfrmMemo *TestPaletteSharing::createMemo()
{
    return static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
}

void TestPaletteSharing::sharedKey_data()
{
    QTest::addColumn<QPalette>("first");
    QTest::addColumn<QPalette>("second");
    QTest::addColumn<bool>("sameKey");

    QTest::newRow("equal colours, built apart") << paletteWith(QPalette::Window, Qt::cyan)
                                                << paletteWith(QPalette::Window, Qt::cyan) << true;
    QTest::newRow("another colour") << paletteWith(QPalette::Window, Qt::cyan)
                                    << paletteWith(QPalette::Window, Qt::yellow) << false;
    QTest::newRow("the colour in another role") << paletteWith(QPalette::Window, Qt::cyan)
                                                << paletteWith(QPalette::Base, Qt::cyan) << false;
    const QPalette application = QGuiApplication::palette();
    // Both palettes show the application's colours everywhere and differ only in which role is
    // marked as set. That mark steers palette inheritance, so they must not share an entry.
    QTest::newRow("the same colours, other roles set by hand")
        << paletteWith(QPalette::Window, application.color(QPalette::Window))
        << paletteWith(QPalette::Base, application.color(QPalette::Base)) << false;
    QPalette inactive = paletteWith(QPalette::Window, Qt::cyan);
    // The current group belongs to the single QPalette object and not to its colours, so a key can
    // still be shared.
    inactive.setCurrentColorGroup(QPalette::Inactive);
    QTest::newRow("another current group") << paletteWith(QPalette::Window, Qt::cyan) << inactive << true;
}

void TestPaletteSharing::sharedKey()
{
    QFETCH(QPalette, first);
    QFETCH(QPalette, second);
    QFETCH(bool, sameKey);
    // If the keys were equal from the start, equality after pooling would prove nothing.
    QVERIFY(first.cacheKey() != second.cacheKey());

    PalettePool pool;
    const QPalette sharedFirst = pool.shared(first);
    const QPalette sharedSecond = pool.shared(second);
    QCOMPARE(sharedFirst.cacheKey() == sharedSecond.cacheKey(), sameKey);
    for (const auto &[shared, original] : {std::pair(sharedFirst, first), std::pair(sharedSecond, second)}) {
        QCOMPARE(shared, original);
        // QPalette's comparison ignores the current group, so a pooled palette that lost the
        // caller's group would pass the check above.
        QCOMPARE(shared.currentColorGroup(), original.currentColorGroup());
        QCOMPARE(shared.color(QPalette::Window), original.color(QPalette::Window));
    }
    QCOMPARE(pool.size(), sameKey ? 1 : 2);
}

void TestPaletteSharing::leastRecentlyUsedGoesFirst()
{
    PalettePool pool;
    const QPalette oldest = paletteWith(QPalette::Window, QColor(1, 0, 0));
    const QPalette kept = paletteWith(QPalette::Window, QColor(2, 0, 0));
    const qint64 oldestKey = pool.shared(oldest).cacheKey();
    const qint64 keptKey = pool.shared(kept).cacheKey();
    // Each round renews `kept` and adds one new colour, making Capacity + 2 distinct palettes in
    // all. With a capacity of 4, round 2 pushes out `oldest` and round 3 pushes out the colour (3,
    // 0, 0), while `kept` stays. The index serves as a blue value, so it must not pass 255.
    for (int i = 0; i < PalettePool::Capacity; ++i) {
        pool.shared(kept);
        pool.shared(paletteWith(QPalette::Window, QColor(3, 0, i)));
    }
    QCOMPARE(pool.size(), PalettePool::Capacity);
    // Asked before the dropped colour, because that request adds an entry and pushes out another.
    QCOMPARE(pool.shared(kept).cacheKey(), keptKey);
    // Built anew, since passing `oldest` itself could bring back the old key even after its entry
    // had gone.
    QVERIFY(pool.shared(paletteWith(QPalette::Window, QColor(1, 0, 0))).cacheKey() != oldestKey);
}

// `style` is set on the widgets and `recorder` is where the keys are read; they may be the same
// object.
std::map<QString, qint64> TestPaletteSharing::drawnKeys(QStyle &style, KeyRecordingStyle &recorder)
{
    TfrmMemo *memo = createMemo();
    memo->memoOne->verticalScrollBar()->setObjectName(QStringLiteral("vertical"));
    memo->memoOne->horizontalScrollBar()->setObjectName(QStringLiteral("horizontal"));
    const QList<QToolButton *> arrows = memo->UpDown1->findChildren<QToolButton *>();
    for (int i = 0; i < arrows.size(); ++i)
        arrows[i]->setObjectName(QStringLiteral("arrow %1").arg(i));
    // A style set on a parent does not reach its children, so each widget gets it, and the window
    // itself separately because findChildren leaves it out.
    for (QWidget *widget : memo->findChildren<QWidget *>())
        widget->setStyle(&style);
    memo->setStyle(&style);
    // Only what the grab below draws should count.
    recorder.keys.clear();
    (void)memo->grab();
    memo->Release();

    std::map<QString, qint64> result;
    // A control may be drawn more than once; its first key stands for it. No list is empty, as an
    // entry arises only with a key.
    for (const auto &[name, keys] : recorder.keys)
        result[name] = keys.front();
    return result;
}

// The fault this guards against: every window's controls were drawn with palette keys of their
// own, so the style cached their pixmaps anew for each window and Qt kept every name for good.
void TestPaletteSharing::replacedWindowsDrawWithOneKey()
{
    const QStringList controls{QStringLiteral("vertical"), QStringLiteral("horizontal"),
                               QStringLiteral("PegtopTrackBar1"), QStringLiteral("arrow 0"),
                               QStringLiteral("arrow 1")};

    KeyRecordingStyle plain;
    const std::map<QString, qint64> plainFirst = drawnKeys(plain, plain);
    const std::map<QString, qint64> plainSecond = drawnKeys(plain, plain);

    PaletteSharingStyle sharing;
    auto *recorder = new KeyRecordingStyle;
    // The recorder sits beneath the sharing style and so sees the palettes that style passes on.
    // The proxy owns it from here, hence the plain new.
    sharing.setBaseStyle(recorder);
    const std::map<QString, qint64> sharedFirst = drawnKeys(sharing, *recorder);
    const std::map<QString, qint64> sharedSecond = drawnKeys(sharing, *recorder);

    for (const QString &control : controls) {
        QVERIFY2(plainFirst.count(control) && sharedFirst.count(control), qPrintable(control));
        // Without sharing the two windows must differ, or the equality checked next would hold for
        // any style.
        QVERIFY2(plainFirst.at(control) != plainSecond.at(control), qPrintable(control));
        QVERIFY2(sharedFirst.at(control) == sharedSecond.at(control), qPrintable(control));
    }
    // Both scroll bars take the memo's colours: one palette serves them.
    QCOMPARE(sharedFirst.at(QStringLiteral("vertical")), sharedFirst.at(QStringLiteral("horizontal")));
}

void TestPaletteSharing::drawsAsTheApplicationStyle()
{
    TfrmMemo *memo = createMemo();
    memo->memoOne->setPlainText(QStringLiteral("a note\nover two lines"));
    memo->Edit1->setText(QStringLiteral("a comment"));
    // The first picture only means something if the note starts out with the sharing style.
    QVERIFY(qobject_cast<PaletteSharingStyle *>(memo->style()));
    const QImage shared = memo->grab().toImage();

    // A null style puts a widget back on the application's style, so the second picture shows the
    // same window without sharing.
    for (QWidget *widget : memo->findChildren<QWidget *>())
        widget->setStyle(nullptr);
    memo->setStyle(nullptr);
    QCOMPARE(memo->style(), QApplication::style());
    QCOMPARE(memo->grab().toImage(), shared);
}

void TestPaletteSharing::everyFormWidgetHasTheListsStyle()
{
    TfrmMemo *first = createMemo();
    TfrmMemo *second = createMemo();
    QStyle *style = first->style();
    QVERIFY(qobject_cast<PaletteSharingStyle *>(style));
    for (TfrmMemo *memo : {first, second}) {
        // The same object is required, not just the same class, so that all windows go through one
        // style.
        QCOMPARE(memo->style(), style);
        for (QWidget *widget : memo->findChildren<QWidget *>())
            QVERIFY2(widget->style() == style, qPrintable(widget->objectName()));
    }
}

QTEST_MAIN(TestPaletteSharing)
#include "tst_palettesharing.moc"
