#include "ui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The real box, not a test presenter: its level against the program's stay-on-top windows.
class TestErrorBox : public QObject
{
    Q_OBJECT

    // Shows the box and gives back whether it stayed on top, closing it as soon as it is up.
    static bool shownOnTop()
    {
        bool onTop = false;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || seen)
                return;
            seen = true;
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QCOMPARE(box->text(), QStringLiteral("disk full"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            box->accept();
        });
        poll.start(10);
        ErrorBox::show(QStringLiteral("disk full"));
        if (!seen)
            qWarning("the error box never came up");
        return seen && onTop;
    }

private slots:
    void stayOnTopFollowsTheProgramsWindows()
    {
        QVERIFY(!shownOnTop());

        QWidget note(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        note.show();
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        QVERIFY(shownOnTop());

        note.hide();
        QVERIFY(!shownOnTop());
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
