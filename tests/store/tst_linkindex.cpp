/*
 * Checks an index that finds list positions by the hash of their text. Entries go in and out as a
 * position and a hash, so first() asks a predicate from the caller which of the positions under
 * one hash really holds the text. The hash test requires equal hashes for texts that differ only
 * in letter case. The edit test mirrors every change in a plain vector, compares lookups after
 * each step, and finally compares the edited index with one built in a single call.
 */
#include "store/LinkIndex.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

class TestLinkIndex : public QObject
{
    Q_OBJECT

private slots:
    void hashIgnoresLetterCase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("ASCII") << "http://A.example/Page" << "HTTP://a.EXAMPLE/page" << true;
        // 37 is no multiple of 4 or 8, so a hash that reads several characters at once has a tail
        // left over to fold as well.
        QTest::newRow("longer than a word") << QString(37, 'Q') << QString(37, 'q') << true;
        QTest::newRow("letters beyond A to Z") << "http://\u00C4\u03A3/" << "http://\u00E4\u03C3/" << true;
        QTest::newRow("KELVIN SIGN folds to k") << "http://\u212A/" << "http://k/" << true;
        QTest::newRow("other text") << "http://a/" << "http://b/" << false;
        QTest::newRow("other length") << "http://a/" << "http://a/ " << false;
        // These differ from each other by 0x20, just as capitals and small letters do; folding by
        // that bit alone would make them equal.
        QTest::newRow("at-sign and bracket are not letters") << "@[" << "`{" << false;
    }

    void hashIgnoresLetterCase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(LinkIndex::hashOf(a) == LinkIndex::hashOf(b), equal);
        const QByteArray utf8 = a.toUtf8();
        // Other characters take more bytes than UTF-16 units: the row with two such letters has 10
        // units but 12 bytes.
        if (utf8.size() == a.size())  // ASCII: the bytes hash as the text does
            QCOMPARE(LinkIndex::hashOfUtf8(utf8.constData(), utf8.size()), LinkIndex::hashOf(a));
    }

    // Texts with shared hashes stand for both equal links and colliding ones: every query must
    // give what a scan gives, through inserts anywhere, removals and the gap they leave.
    void agreesWithScanThroughEdits()
    {
        constexpr int Texts = 12;
        // Texts 1, 5 and 9 all hash to 1.
        const auto hashOfText = [](int text) { return quint32(text % 4); };  // three texts a hash
        QRandomGenerator random(20240306);
        LinkIndex index;
        std::vector<int> model;  // the text at each position
        for (int step = 0; step < 4000; ++step) {
            const int action = model.empty() ? 0 : random.bounded(5);
            if (action < 2) {
                const int text = random.bounded(Texts);
                index.insert(int(model.size()), hashOfText(text));
                model.push_back(text);
            } else if (action < 4) {
                // Replace: out of the index, then back in with its new text.
                const int at = random.bounded(int(model.size()));
                const int text = random.bounded(Texts);
                // The entry is filed under the old text's hash, so it must go before the model is
                // overwritten.
                index.remove(at, hashOfText(model[at]));
                model[at] = text;
                index.insert(at, hashOfText(text));
            } else {
                const int at = random.bounded(int(model.size()));
                index.remove(at, hashOfText(model[at]));
                model.erase(model.begin() + at);
                // Removing position 2 of 5 leaves 3 and 4 in place; closing the gap makes them 2
                // and 3, as erase() did in the model.
                index.closeGap(at);
            }
            for (int text = 0; text < Texts; ++text) {
                int expected = -1;
                for (size_t i = 0; i < model.size() && expected < 0; ++i)
                    expected = model[i] == text ? int(i) : -1;
                const int found = index.first(hashOfText(text), [&](int position) {
                    return position >= 0 && size_t(position) < model.size() && model[position] == text;
                });
                QCOMPARE(found, expected);
            }
        }

        QList<quint32> hashes;
        for (const int text : model)
            hashes.append(hashOfText(text));
        LinkIndex rebuilt;
        // The hash at list index i belongs to position i.
        rebuilt.assign(hashes);
        for (int text = 0; text < Texts; ++text) {
            const auto matches = [&](int position) { return model[position] == text; };
            QCOMPARE(rebuilt.first(hashOfText(text), matches), index.first(hashOfText(text), matches));
        }
    }
};

QTEST_APPLESS_MAIN(TestLinkIndex)
#include "tst_linkindex.moc"
