/*
 * Feeds sample command lines to AddArguments::remove and checks which words are left. Each row
 * holds a whole argument list, program name included, and the list expected afterwards. The test
 * turns the row into an argc and argv like those main receives, lets the call change both in
 * place, and reads the result back from them.
 */
#include "app/AddArguments.h"

#include <QStringList>
#include <QtTest>

#include <vector>

class TestAddArguments : public QObject
{
    Q_OBJECT

private slots:
    // What Qt is left to read after main took its own words out.
    void leavesQtOnlyItsOwn_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("left");
        const QString program = QStringLiteral("purlnote");
        QTest::newRow("the bridge's command, a title that reads as Qt's option")
            << QStringList{program, "--add", "https://a.example/", "--title", "-reverse"} << QStringList{program};
        QTest::newRow("one dash, values after =")
            << QStringList{program, "-add=https://a.example/", "-title=A page"} << QStringList{program};
        QTest::newRow("Qt's own options around them stay")
            << QStringList{program, "-platform", "xcb", "--add", "u", "-reverse", "--title", "t", "-sync"}
            << QStringList{program, "-platform", "xcb", "-reverse", "-sync"};
        // --title takes the next word whatever it looks like, so "--add" goes as the title and "u"
        // stays as a plain word.
        QTest::newRow("a value that looks like an option is still the value")
            << QStringList{program, "--title", "--add", "u"} << QStringList{program, "u"};
        QTest::newRow("no value at the end") << QStringList{program, "--add"} << QStringList{program};
        // The option word must match whole: "--address" starts with --add and "-titles" with
        // -title, yet both stay, as do the names without a dash.
        QTest::newRow("look-alikes stay")
            << QStringList{program, "--address", "x", "-titles", "add", "title"}
            << QStringList{program, "--address", "x", "-titles", "add", "title"};
        QTest::newRow("after -- nothing is an option")
            << QStringList{program, "--add", "u", "--", "--title", "t"} << QStringList{program, "--", "--title", "t"};
        QTest::newRow("only the program") << QStringList{program} << QStringList{program};
    }

    void leavesQtOnlyItsOwn()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, left);
        std::vector<QByteArray> words;
        for (const QString &word : given)
            words.push_back(word.toUtf8());
        std::vector<char *> argv;
        // argv only points into the byte arrays, so words must stay alive and unchanged for as
        // long as argv is read.
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = int(given.size());

        AddArguments::remove(argc, argv.data());

        QStringList result;
        for (int i = 0; i < argc; ++i)
            result << QString::fromUtf8(argv[i]);
        QCOMPARE(result, left);
        // The closing null has to move down with the words: when five shrink to one, argv[1] must
        // be null.
        QCOMPARE(argv[argc], nullptr);
    }
};

QTEST_APPLESS_MAIN(TestAddArguments)
#include "tst_addarguments.moc"
