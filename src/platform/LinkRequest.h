#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A later copy's request to note a page: its address and title, and their form as one line
// on the single-instance socket ("ADD <address> <title>", each percent-encoded UTF-8), so
// that neither blanks nor line breaks in a title can end it early. Or its request to import a
// file of links ("IMPORT <absolute path>", percent-encoded the same way).
class LinkRequest
{
public:
    // The widths, in characters, of the link table's columns an address (Link) and a title
    // (Comments) go into: the bridge cuts a page to them before it hands it on, the program
    // again as it takes a request.
    static constexpr int AddressWidth = 150;
    static constexpr int TitleWidth = 150;
    // A link ending in it is a site link: it matches every address that begins with the text
    // before it.
    static constexpr char16_t SiteMark = u'*';

    QString address;
    QString title;
    QString importFile = {};  // set for an import, which has no address or title

    bool isImport() const { return !importFile.isEmpty(); }
    static LinkRequest importOf(const QString &absolutePath);

    QByteArray toLine() const;
    // Null for a line that is not a request, or whose address (or file) is empty or holds a
    // control character.
    static std::optional<LinkRequest> fromLine(const QByteArray &line);

    // Whether a character of `text` is a control character (C0, DEL or C1).
    static bool hasControlCharacter(const QString &text);
    // `text` cut to at most `characters` characters, a surrogate pair counting as one, as the
    // link table counts them.
    static QString cut(const QString &text, int characters);
    // The address as a link can hold it: unchanged when it fits AddressWidth, else the site
    // link of its first AddressWidth - 1 characters, which still matches the page (a cut
    // address would match no page).
    static QString fitAddress(const QString &address);
    // Whether `link` is a site link of the whole width, as fitAddress makes of an address that
    // does not fit.
    static bool isFittedAddress(const QString &link);
    // `text` with each control character turned into a blank: a title is one line.
    static QString oneLine(const QString &text);
};
