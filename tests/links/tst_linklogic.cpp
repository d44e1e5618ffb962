#include "links/LinkDrop.h"
#include "links/LinkInfoText.h"
#include "links/LinkLimits.h"
#include "links/LinkListModel.h"

#include <QImage>
#include <QMimeData>
#include <QTest>

class TestLinkLogic : public QObject
{
    Q_OBJECT

private slots:
    void chooseDropEffect_data()
    {
        QTest::addColumn<bool>("acceptable");
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effect");
        const int copyMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("shift, move allowed") << true << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction);
        QTest::newRow("no shift") << true << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction);
        QTest::newRow("shift, copy only") << true << int(Qt::CopyAction) << int(Qt::ShiftModifier) << int(Qt::CopyAction);
        QTest::newRow("shift, move only") << true << int(Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::MoveAction);
        QTest::newRow("move only, no shift") << true << int(Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::IgnoreAction);
        QTest::newRow("control is not looked at") << true << copyMove << int(Qt::ControlModifier) << int(Qt::CopyAction);
        QTest::newRow("link never") << true << int(Qt::LinkAction) << int(Qt::ShiftModifier) << int(Qt::IgnoreAction);
        QTest::newRow("not acceptable") << false << copyMove << int(Qt::ShiftModifier) << int(Qt::IgnoreAction);
    }

    void chooseDropEffect()
    {
        QFETCH(bool, acceptable);
        QFETCH(int, possible);
        QFETCH(int, modifiers);
        QFETCH(int, effect);
        QCOMPARE(int(LinkDrop::ChooseDropEffect(acceptable, Qt::DropActions(possible),
                                                Qt::KeyboardModifiers(modifiers))),
                 effect);
    }

    void droppedTextUpToZeroAndWhole()
    {
        QMimeData data;
        data.setText(QStringLiteral("http://a.example/x") + QChar(u'\0') + QStringLiteral("junk"));
        QVERIFY(LinkDrop::isAcceptable(data));
        QCOMPARE(LinkDrop::ReadDroppedText(data), QStringLiteral("http://a.example/x"));
        const QString long_ = QStringLiteral("http://b.example/") + QString(5000, u'q');
        data.setText(long_);
        QCOMPARE(LinkDrop::ReadDroppedText(data), long_);

        QMimeData picture;
        picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(!LinkDrop::isAcceptable(picture));
    }

    void infoTextWithEmptyComment()
    {
        const QString text = LinkInfoText::build(QStringLiteral("http://a"), QStringLiteral("note"), QString(),
                                                 QStringLiteral("No"), QStringLiteral("Yes"));
        QCOMPARE(text, QStringLiteral("---Link---\n\rhttp://a\n\r---Text---\n\rnote\n\r---Comments---\n\r\n\r"
                                      "---Disable ---\n\rNo\n\r---Enscript---\n\rYes"));
        QCOMPARE(LinkInfoText::onScreen(text).count(QLatin1Char('\n')), 9);
        QVERIFY(!LinkInfoText::onScreen(text).contains(QLatin1Char('\r')));
    }

    void limits_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("message");
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units, one character
        QTest::newRow("all at their widths") << QString(150, u'l') << QString(250, u'n') << QString(150, u'c') << QString();
        QTest::newRow("wide characters count once") << clef.repeated(150) << QString() << QString() << QString();
        QTest::newRow("link") << QString(151, u'l') << QString() << QString()
                              << QStringLiteral("Link is too long: at most 150 characters can be stored, it has 151.");
        QTest::newRow("note") << QStringLiteral("x") << QString(300, u'n') << QString()
                              << QStringLiteral("Text is too long: at most 250 characters can be stored, it has 300.");
        QTest::newRow("comments") << QStringLiteral("x") << QString() << QString(151, u'c')
                                  << QStringLiteral("Comments is too long: at most 150 characters can be stored, it has 151.");
    }

    void limits()
    {
        QFETCH(QString, link);
        QFETCH(QString, note);
        QFETCH(QString, comments);
        QFETCH(QString, message);
        QCOMPARE(LinkLimits::check(link, note, comments), message);
    }

    void linkCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "http://a/" << "http://a/" << false;
        QTest::newRow("blanks around") << " \t http://a/ \r\n" << "http://a/" << false;
        QTest::newRow("inner blank stays") << " http://a/b c " << "http://a/b c" << false;
        QTest::newRow("two lines") << "http://a/\nhttp://b/" << "http://a/\nhttp://b/" << true;
        QTest::newRow("carriage return") << "http://a/\rb" << "http://a/\rb" << true;
        QTest::newRow("tab inside") << "http://a/\tb" << "http://a/\tb" << true;
        QTest::newRow("escape") << "http://a/\x1b" << "http://a/\x1b" << true;
        QTest::newRow("delete") << "http://a/\x7f" << "http://a/\x7f" << true;
        QTest::newRow("line separator") << QStringLiteral("http://a/\u2028b") << QStringLiteral("http://a/\u2028b") << true;
        QTest::newRow("non-ASCII letters") << QStringLiteral("http://\u00e9t\u00e9/") << QStringLiteral("http://\u00e9t\u00e9/") << false;
    }

    void linkCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        QCOMPARE(LinkLimits::trimmedLink(typed), stored);
        const QString message = LinkLimits::checkLinkCharacters(stored);
        QCOMPARE(!message.isEmpty(), refused);
        if (refused)
            QVERIFY2(message.startsWith(QLatin1String("Link ")), qPrintable(message));
    }

    // A row keeps its own link in other case, even beside an equal one; it cannot take another's.
    void takenByAnotherRow()
    {
        LinkListModel model;
        auto row = [](const char *caption) { return LinkListRow{0, QLatin1String(caption), {}, "No", "No", {}}; };
        model.setRows({row("http://h/a"), row("HTTP://H/A"), row("http://h/b")});
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://H/B"), -1));
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("http://h/c"), -1));
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://h/A"), 2));
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("HTTP://h/b"), 2));
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("Http://H/a"), 1));
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://h/b"), 1));
        QCOMPARE(model.findCaption(QStringLiteral("http://h/a"), 0), 1);
    }

    // The caption search follows appends, renames and removals without walking the rows.
    void captionSearch()
    {
        LinkListModel model;
        auto row = [](const char *caption) { return LinkListRow{0, QLatin1String(caption), {}, "No", "No", {}}; };
        model.setRows({row("http://A"), row("http://b"), row("http://a")});
        QCOMPARE(model.findCaption(QStringLiteral("HTTP://a")), 0);
        QCOMPARE(model.findCaption(QStringLiteral("http://c")), -1);

        model.removeRow(0);
        QCOMPARE(model.findCaption(QStringLiteral("http://a")), 1);
        model.setRow(1, row("http://c"));
        QCOMPARE(model.findCaption(QStringLiteral("http://a")), -1);
        QCOMPARE(model.findCaption(QStringLiteral("http://C")), 1);
        model.setRow(0, row("http://C"));   // now two rows share it: the first wins
        QCOMPARE(model.findCaption(QStringLiteral("http://c")), 0);
        QCOMPARE(model.appendRow(row("http://a")), 2);
        QCOMPARE(model.findCaption(QStringLiteral("http://A")), 2);
        model.removeRow(0);
        QCOMPARE(model.findCaption(QStringLiteral("http://c")), 0);
        QCOMPARE(model.findCaption(QStringLiteral("http://a")), 1);
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TestLinkLogic)
#include "tst_linklogic.moc"
