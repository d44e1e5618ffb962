/*
 * Checks that windows, message boxes, help, the import summary and command-line output come in the
 * expected language, and that texts fit and exports do not change with it. The expected wording is
 * picked from the system locale, while the shown wording comes from the installed catalogs, so the
 * two sides are found independently. One catalogs object is shared by the whole run and must exist
 * before a window is built. The fit and export tests take it away for a while and put it back,
 * because later tests rely on it. Message boxes are answered by a timer armed before the action
 * that opens them.
 */
#include "MainFormFixture.h"
#include "app/MainForm.h"
#include "app/TrayPopupMenu.h"
#include "links/EditLink.h"
#include "links/ImportSummaryText.h"
#include "links/ListRecords.h"
#include "links/LinkListModel.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "settings/AboutBox.h"
#include "settings/FontColorDialog.h"
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"
#include "settings/OptionsForm.h"
#include "store/XmlExport.h"
#include "ui/EffectLabel.h"
#include "ui/FormList.h"
#include "ui/LanguageCatalogs.h"
#include "ui/RotatedLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <tuple>

// Run once under LANG=C and once under LANG=de_DE.UTF-8 (see tests/CMakeLists.txt): the
// windows read in the language the environment names, through the catalogs the program
// installs the same way.
namespace {

// Asks the system locale, not the installed catalogs, so catalogs that failed to load show up as
// wrong texts instead of quietly changing what is expected.
bool inGerman()
{
    return QLocale::system().language() == QLocale::German;
}

// The text expected in the language this run is in.
struct Said
{
    // Both literals are UTF-8 and text() decodes them as such, which the umlauts in the German
    // ones need.
    const char *english;
    const char *german;
    QString text() const { return QString::fromUtf8(inGerman() ? german : english); }
};

// Stays empty when no box came up, so a comparison with the expected caption then fails.
struct BoxSeen
{
    QString caption;
    QString text;
    QStringList buttons;
};

// Answers the next message box with No, or its one button, and tells what it showed.
void watchNextBox(BoxSeen &seen)
{
    // The zero timer fires on the next turn of an event loop, which is the box's own loop once it
    // is open. So this must be called before the action that opens the box, and `seen`, held by
    // reference, must live until then.
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        // button() gives null when the box has no No button, as with a plain error box; the first
        // button is clicked then, so that the box does not stay open and block the test.
        QAbstractButton *no = box->button(QMessageBox::No);
        (no ? no : box->buttons().constFirst())->click();
    });
}

// Keeps the menu's order, so a comparison with a list also checks the order of the items.
// Separators are left out as they have no text to translate.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}


// The controls of `window` whose text is wider than the control: a label's widest line beside
// its room (a turned label's height), a button's or an effect label's size hint beside its width.
QSet<QString> clippedTexts(QWidget *window)
{
    // Shown, with the pending events handled, before anything is measured, so that the controls
    // have the sizes they get on screen.
    window->show();
    QCoreApplication::processEvents();
    QSet<QString> clipped;
    // Ampersands mark the shortcut letter and take no room, so they are dropped first.
    // "&No\nCancel" is measured as "No" and "Cancel", and the wider of the two counts.
    const auto widest = [](const QFontMetrics &metrics, QString text) {
        text.remove(u'&');
        int width = 0;
        for (const QString &line : text.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    for (QWidget *control : window->findChildren<QWidget *>()) {
        bool tooWide = false;
        if (auto *turned = qobject_cast<RotatedLabel *>(control)) {
            // At 90 or 270 degrees the remainder is 90 and the text runs along the height; at 0 or
            // 180 it is 0 and the width counts.
            const int room = turned->angle() % 180 ? turned->height() : turned->width();
            tooWide = widest(turned->fontMetrics(), turned->text()) > room;
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            // A wrapping label breaks its lines to fit, and rich text would be measured with its
            // markup, so neither is judged by its widest line.
            tooWide = !label->wordWrap() && label->textFormat() != Qt::RichText
                      && widest(label->fontMetrics(), label->text()) > label->contentsRect().width();
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // The size hint of a button without text says nothing about a translation, so such
            // buttons are passed over.
            tooWide = !button->text().isEmpty() && button->sizeHint().width() > button->width();
        } else if (auto *effect = qobject_cast<EffectLabel *>(control)) {
            tooWide = effect->sizeHint().width() > effect->width();
        }
        // isVisibleTo() leaves out controls that stay hidden while the window is shown. The entry
        // is made of class and object name, not text, so that the sets of two languages can be
        // subtracted.
        if (tooWide && control->isVisibleTo(window))
            clipped << window->metaObject()->className() + QStringLiteral("::") + control->objectName();
    }
    window->close();
    return clipped;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

    FormList m_forms;
    // Installs the translations while it lives: resetting it brings back the English source texts.
    // A test that changes it must set it up again for the tests after it.
    std::unique_ptr<LanguageCatalogs> m_catalogs;
    std::unique_ptr<MainFormFixture> m_fixture;

private slots:
    void initTestCase()
    {
        // Built before the first window, whose texts are looked up as it is created.
        // programLanguage() is empty, not "en", when the program runs in English.
        m_catalogs = std::make_unique<LanguageCatalogs>();
        QCOMPARE(LanguageCatalogs::programLanguage(), inGerman() ? QStringLiteral("de") : QString());
    }

    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }

    // Runs after a failed test too, so the next one starts from a new fixture.
    void cleanup() { m_fixture.reset(); }

    void mainWindowAndTrayMenu()
    {
        TMainForm form;
        // The parentheses around Said{...} are needed: QCOMPARE is a macro, and the comma between
        // braces would otherwise split its arguments.
        QCOMPARE(form.Save1->title(), (Said{"File", "Datei"}.text()));
        QCOMPARE(form.Help1->title(), (Said{"Help", "Hilfe"}.text()));
        QCOMPARE(form.Edit1->text(), (Said{"No IE Open", "Kein IE geöffnet"}.text()));
        QCOMPARE(form.RxTrayIcon1->toolTip(), (Said{"Open Text on IE/Fire Fox Link", "Öffnet Notizen zu Links in IE/Fire Fox"}.text()));
        const QStringList tray = actionTexts(form.RxPopupMenu1->actions());
        const QStringList expected = inGerman()
            ? QStringList{"Erneut auslösen", "Aus Liste laden", "Alle deaktiviert", "Hauptfenster verbergen",
                          "Auswahlknöpfe leeren", "Datenbank", "Neu verbinden", "Optionen", "Hilfe", "Über", "Beenden"}
            : QStringList{"Trigger again", "Load From List", "Disabled All", "Hide Main", "Clear Radio Buttons",
                          "Data Base", "Reconnect", "Options", "Help", "About", "Exit"};
        QCOMPARE(tray, expected);
        form.close(); // hides it, so the item offers to show it
        QCOMPARE(form.Hide1->text(), (Said{"Show Main", "Hauptfenster zeigen"}.text()));

        // Exit asks first, in our words and Qt's.
        BoxSeen exitBox;
        // Armed before trigger(), which returns only after the box has been answered; the No keeps
        // the program from exiting.
        watchNextBox(exitBox);
        form.Exit3->trigger();
        QCOMPARE(exitBox.caption, (Said{"Warning", "Warnung"}.text()));
        QCOMPARE(exitBox.text, (Said{"Are you sure?", "Sind Sie sicher?"}.text()));
        // The button text comes from Qt's own catalog and not the program's, so this fails if only
        // the latter is installed.
        QVERIFY2(exitBox.buttons.contains(Said{"&No", "&Nein"}.text()), qPrintable(exitBox.buttons.join(u',')));
    }

    void linkManagerAndEditorRefusals()
    {
        TMainForm form;
        // Made from the form's own members, so the form is declared first and outlives the manager
        // and the editor.
        const LinkWindowsContext context{form.ADOTable1, form.LinkCache, form.TableChanges, form.Timer1,
                                         form.RadioButton1, form.RadioButton2, form.Edit1, form.Edit2};
        TTextInputForm manager(context);
        QCOMPARE(manager.windowTitle(), (Said{"Input Text", "Texteingabe"}.text()));
        QCOMPARE(manager.NEWtoolbar->toolTip(), (Said{"New Internet Address", "Neue Internetadresse"}.text()));
        QCOMPARE(manager.model().headerData(1, Qt::Horizontal).toString(), (Said{"Notes", "Notizen"}.text()));

        TEditLnk editor(context);
        QCOMPARE(editor.windowTitle(), (Said{"Edit Link", "Link bearbeiten"}.text()));
        QCOMPARE(editor.CheckBox2->text(), (Said{"Disable", "Inaktiv"}.text()));
        struct Refusal
        {
            QString link;
            Said text;
        };
        // An empty address and one of 151 characters, a single one over the limit of 150. The
        // space ending the first English text is part of the comparison.
        const Refusal refusals[] = {
            {QString(), {"No link address ", "Keine Link-Adresse"}},
            {QString(151, u'x'),
             {"Link is too long: at most 150 characters can be stored, it has 151.",
              "Link ist zu lang: Höchstens 150 Zeichen können gespeichert werden, es sind 151."}},
        };
        for (const Refusal &refusal : refusals) {
            editor.edText->setText(refusal.link);
            // A new one for each round, so that texts seen in the round before cannot satisfy the
            // checks.
            BoxSeen box;
            watchNextBox(box);
            editor.Button1->click();
            QCOMPARE(box.caption, (Said{"Error", "Fehler"}.text()));
            QCOMPARE(box.text, refusal.text.text());
        }
    }

    void optionsAndHelp()
    {
        QTimer watcher;
        TOptionsForm options(OptionsTargets{&watcher, [](bool) {}, [](const QFont &, qint32) {}});
        QCOMPARE(options.windowTitle(), (Said{"Options", "Optionen"}.text()));
        QCOMPARE(options.CheckBox2->text(), (Said{"Right Corner", "Rechte Ecke"}.text()));

        HelpWindow help;
        help.openDocument(QStringLiteral("purlnote.chm"));
        // Retried until it matches or times out, as the title need not be there as soon as
        // openDocument() returns.
        QTRY_COMPARE(help.windowTitle(), (Said{"Purlnote Help - Welcome to Purlnote", "Purlnote-Hilfe - Willkommen bei Purlnote"}.text()));
        const auto *contents = qobject_cast<const QStandardItemModel *>(help.findChild<QListView *>()->model());
        QVERIFY(contents);
        QCOMPARE(contents->item(1)->text(), (Said{"Getting started", "Erste Schritte"}.text()));
        // The language's own page set, where a file it lacks is the English one (the pictures
        // and the style sheet).
        const QString english = QStringLiteral(":/help/purlnote.chm/");
        const QString folder = HelpWindow::documentFolder(QStringLiteral("purlnote.chm"));
        // Checks both runs at once: the folder must differ from the English one in German and be
        // the same one otherwise.
        QCOMPARE(folder != english, inGerman());
        for (const char *file : {"style.css", "images/note.png"}) {
            QFile shown(folder + QLatin1String(file));
            QFile original(english + QLatin1String(file));
            QVERIFY(shown.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
            QCOMPARE(shown.readAll(), original.readAll());
        }
    }

    // The import's summary, counts and refusals, in the language of the window it shows in.
    void importSummary()
    {
        LinkImportSummary summary;
        summary.added = 2;
        summary.refused = 1;
        summary.refusals = {{3, QString(), QStringLiteral("x")}};
        // value() gives an empty string for a line that is not there, so a summary that is too
        // short fails the comparison instead of stopping the program.
        const QStringList counts = ImportSummaryText::counts(summary, QStringLiteral("links.xml")).split(u'\n');
        QCOMPARE(counts.value(0), (Said{"links.xml holds:", "links.xml enthält:"}.text()));
        QCOMPARE(counts.value(1), (Said{"New links, to be added: 2", "Neue Links, werden hinzugefügt: 2"}.text()));
        QCOMPARE(ImportSummaryText::refusals(summary), (Said{"Record 3: x", "Datensatz 3: x"}.text()));
    }

    // Each window keeps its fixed size in every language: a German text has the room its
    // English one has.
    void germanTextsFitWhereEnglishOnesDo()
    {
        // Builds the windows anew on each call, so that their texts come from the catalogs
        // installed at that moment.
        const auto clippedInEveryWindow = [] {
            TMainForm form;
            const LinkWindowsContext context{form.ADOTable1, form.LinkCache, form.TableChanges, form.Timer1,
                                             form.RadioButton1, form.RadioButton2, form.Edit1, form.Edit2};
            QSet<QString> clipped = clippedTexts(&form);
            auto *memo = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
            clipped += clippedTexts(memo);
            // Made through its class object and given back with Release(), not deleted, and only
            // after its controls have been measured.
            memo->Release();
            TTextInputForm manager(context);
            TEditLnk editor(context);
            TListForm records(form.ADOTable1);
            QTimer watcher;
            TOptionsForm options(OptionsTargets{&watcher, [](bool) {}, [](const QFont &, qint32) {}});
            FontColorDialog fontDialog;
            HelpRouter router;
            TAboutBox about(router);
            for (QWidget *window : std::initializer_list<QWidget *>{&manager, &editor, &records, &options, &fontDialog, &about})
                clipped += clippedTexts(window);
            return clipped;
        };
        // Without catalogs the windows show their English texts, whatever language the run is in;
        // this is the measure for the German ones.
        m_catalogs.reset();
        const QSet<QString> english = clippedInEveryWindow();
        m_catalogs = std::make_unique<LanguageCatalogs>(QLocale(QLocale::German));
        // Without this check, German catalogs that did not load would compare English with English
        // and the test would pass.
        QCOMPARE(LanguageCatalogs::programLanguage(), QStringLiteral("de"));
        const QSet<QString> german = clippedInEveryWindow();
        m_catalogs = std::make_unique<LanguageCatalogs>();
        // Only what is cut off in German alone counts: with A in the English set and A and B in
        // the German one, B is left. The run's own catalogs are back before the check, since a
        // failed one leaves the test at once.
        const QStringList newlyClipped = (german - english).values();
        QVERIFY2(newlyClipped.isEmpty(), qPrintable(newlyClipped.join(u' ')));
    }

    void commandLineHelp()
    {
        QProcess program;
        // The child process inherits the environment and so takes its language from the same LANG
        // as this run.
        program.start(QStringLiteral(PURLNOTE_EXE), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished());
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(out.contains(Said{"  -h, --help           Show this help.", "  -h, --help           Diese Hilfe anzeigen."}.text()), qPrintable(out));
        QVERIFY2(out.startsWith(Said{"Usage: purlnote [options]", "Aufruf: purlnote [Optionen]"}.text()), qPrintable(out));
    }

    // What is stored is the same in every language: the export with the catalogs installed
    // and without them, in the same locale.
    void exportIsTheSameInEveryLanguage()
    {
        {
            TMainForm form;
            // A fixed time, so that the stored rows do not depend on when the test runs.
            const QDateTime added(QDate(2024, 3, 5), QTime(9, 41, 7));
            // The two rows hold opposite flags, so Enscript and Disable are each stored once as
            // true and once as false, and the note is once filled and once empty.
            for (const auto &[link, note, flag] : {std::tuple{"https://example.com/", "a note", true},
                                                   std::tuple{"https://example.org/*", "", false}}) {
                form.ADOTable1.BeginInsert();
                form.ADOTable1.setFieldString(QStringLiteral("Link"), QString::fromLatin1(link));
                form.ADOTable1.setFieldString(QStringLiteral("MemoData"), QString::fromLatin1(note));
                form.ADOTable1.setFieldString(QStringLiteral("Comments"), QString());
                form.ADOTable1.setFieldBool(QStringLiteral("Enscript"), flag);
                form.ADOTable1.setFieldBool(QStringLiteral("Disable"), !flag);
                form.ADOTable1.setFieldDateTime(QStringLiteral("DateRegistered"), added);
                form.ADOTable1.PostRow();
            }
        }
        // Opens a new form for each export, under the catalogs then installed. Both exports use
        // the same file name, so the bytes are read back before the next one replaces them. A file
        // that cannot be opened gives an empty array.
        const auto exported = [](const QString &name) {
            TMainForm form;
            XmlExport::ExportTableToXml(form.ADOTable1, name);
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray inLanguage = exported(QStringLiteral("links.xml"));
        m_catalogs.reset();
        const QByteArray inEnglish = exported(QStringLiteral("links.xml"));
        m_catalogs = std::make_unique<LanguageCatalogs>();
        // Two empty results would be equal too; finding these elements proves that rows were
        // written, with the fixed words True, False and null.
        QVERIFY(inEnglish.contains("<Enscript>True</Enscript><Disable>False</Disable>"));
        QVERIFY(inEnglish.contains("<Comments>null</Comments>"));
        QCOMPARE(inLanguage, inEnglish);
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
