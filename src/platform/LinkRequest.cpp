/*
 * Turns a request into its socket line and back, and fits addresses and titles to the link table.
 * fromLine undoes toLine and checks the decoded text, because percent-encoding can carry control
 * characters through the split unseen. Neither of them applies the column widths; that is left to
 * the caller.
 */
#include "platform/LinkRequest.h"

#include "platform/TextWidth.h"
#include "platform/Utf8Text.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray Verb = "ADD";
const QByteArray ImportVerb = "IMPORT";
constexpr char Separator = ' ';
constexpr char LineEnd = '\n';

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

LinkRequest LinkRequest::importOf(const QString &absolutePath)
{
    LinkRequest request;
    request.importFile = absolutePath;
    return request;
}

QByteArray LinkRequest::toLine() const
{
    if (isImport())
        return ImportVerb + Separator + importFile.toUtf8().toPercentEncoding() + LineEnd;
    return Verb + Separator + address.toUtf8().toPercentEncoding() + Separator + title.toUtf8().toPercentEncoding()
        + LineEnd;
}

std::optional<LinkRequest> LinkRequest::fromLine(const QByteArray &line)
{
    if (!line.endsWith(LineEnd))
        return std::nullopt;
    // Encoded parts hold no blank, so the number of parts is reliable; an empty title still leaves
    // a third, empty part.
    const QList<QByteArray> parts = line.chopped(1).split(Separator);
    if (parts.size() == 2 && parts.at(0) == ImportVerb) {
        const QString file = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(1)));
        if (file.isEmpty() || hasControlCharacter(file))
            return std::nullopt;
        return importOf(file);
    }
    if (parts.size() != 3 || parts.at(0) != Verb)
        return std::nullopt;
    LinkRequest request{textFromUtf8(QByteArray::fromPercentEncoding(parts.at(1))),
                        textFromUtf8(QByteArray::fromPercentEncoding(parts.at(2)))};
    if (request.address.isEmpty() || hasControlCharacter(request.address))
        return std::nullopt;
    // A control character in the title is replaced, while one in the address refuses the whole
    // request.
    request.title = oneLine(request.title);
    return request;
}

bool LinkRequest::hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

QString LinkRequest::cut(const QString &text, int characters)
{
    return cutToCharacters(text, characters);
}

QString LinkRequest::fitAddress(const QString &address)
{
    const QString fitting = cutToCharacters(address, AddressWidth);
    // Equal sizes mean that nothing was cut. An address of 151 plain characters ends up as its
    // first 149 and the mark, 150 in all.
    if (fitting.size() == address.size())
        return address;
    return cutToCharacters(address, AddressWidth - 1) + QChar(SiteMark);
}

bool LinkRequest::isFittedAddress(const QString &link)
{
    // Holds only if the cut takes away exactly the mark. For "abc*" nothing is cut, so 4 is
    // compared with 3 and the answer is false.
    return link.endsWith(QChar(SiteMark)) && cutToCharacters(link, AddressWidth - 1).size() == link.size() - 1;
}

QString LinkRequest::oneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        if (isControl(c))
            c = QLatin1Char(' ');
    }
    return line;
}
