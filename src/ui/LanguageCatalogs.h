#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// The program's texts in the user's language: Qt's own catalog (its standard dialogs and
// buttons) and ours, installed for as long as this object lives. A language with no catalog,
// and the "C" locale, leave the English source texts as they stand.
class LanguageCatalogs
{
public:
    // Needs the application object.
    explicit LanguageCatalogs(const QLocale &locale = QLocale::system());
    ~LanguageCatalogs();
    LanguageCatalogs(const LanguageCatalogs &) = delete;
    LanguageCatalogs &operator=(const LanguageCatalogs &) = delete;

    // The language of the program's catalog now installed ("de"), empty for English. Pages
    // that come in one set per language (the help) follow it.
    static QString programLanguage();

    // Where the program's catalogs are built in.
    static constexpr char CatalogFolder[] = ":/i18n";

private:
    QTranslator m_qt;
    QTranslator m_program;
    bool m_qtInstalled = false;
    bool m_programInstalled = false;
};
