/*
 * Loads Qt's and the program's catalogs for a locale, installs those found and removes them on
 * destruction. The program catalog's language is kept in one static string, which outlives the
 * object and is therefore cleared with it.
 */
#include "ui/LanguageCatalogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

constexpr char ProgramCatalog[] = "purlnote";
constexpr char QtCatalog[] = "qtbase";
constexpr char CatalogSeparator[] = "_";

QString &installedLanguage()
{
    static QString language;
    return language;
}

} // namespace

LanguageCatalogs::LanguageCatalogs(const QLocale &locale)
{
    if (m_qt.load(locale, QLatin1String(QtCatalog), QLatin1String(CatalogSeparator),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_qtInstalled = QCoreApplication::installTranslator(&m_qt);
    // Installed after Qt's catalog because Qt searches the newest translator first, so the
    // program's texts win.
    if (m_program.load(locale, QLatin1String(ProgramCatalog), QLatin1String(CatalogSeparator),
                       QLatin1String(CatalogFolder))) {
        m_programInstalled = QCoreApplication::installTranslator(&m_program);
        // Reduced to the bare language: "de_DE" becomes "de".
        if (m_programInstalled)
            installedLanguage() = QLocale(m_program.language()).name().section(QLatin1Char('_'), 0, 0);
    }
}

LanguageCatalogs::~LanguageCatalogs()
{
    if (m_programInstalled) {
        QCoreApplication::removeTranslator(&m_program);
        installedLanguage().clear();
    }
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
}

QString LanguageCatalogs::programLanguage()
{
    return installedLanguage();
}
