/*
 * Keeps the latest entry for each sync id and derives from these what the table should hold.
 * apply() decides which entry stands; groups() gathers the live ones by link key and has joined()
 * make one set of fields from each group. The result must not depend on the order of the hash, so
 * keys and members are sorted on the way.
 */
#include "sync/SyncState.h"

#include "platform/TextWidth.h"
#include "store/LinkMerge.h"
#include "store/LinkSchema.h"

#include <map>

namespace {

int widthOf(const char *column)
{
    return LinkSchema::Columns[LinkSchema::position(column)].width;
}

// Compares whole texts, letter case included: "a", "", "b", "a" give "a" and "b" with one
// separator between them.
QString joinedTexts(const QStringList &texts, const char *separator)
{
    QStringList distinct;
    for (const QString &text : texts) {
        if (!text.isEmpty() && !distinct.contains(text))
            distinct.append(text);
    }
    return distinct.join(QLatin1String(separator));
}

} // namespace

bool SyncState::apply(const SyncEntry &entry)
{
    auto it = m_entries.find(entry.row);
    if (it == m_entries.end()) {
        m_entries.insert(entry.row, entry);
        return true;
    }
    if (!entry.laterThan(*it))
        return false;
    *it = entry;
    return true;
}

// The pointer leads into the hash, so it is good only until the next apply().
const SyncEntry *SyncState::find(const QString &row) const
{
    const auto it = m_entries.constFind(row);
    return it == m_entries.cend() ? nullptr : &*it;
}

SyncClock SyncState::latestClock() const
{
    SyncClock latest;
    for (const SyncEntry &entry : m_entries)
        latest = qMax(latest, entry.clock);
    return latest;
}

SyncFields SyncState::joined(const QList<const SyncEntry *> &members)
{
    // Needs at least one member; groups() makes a key only when it has an entry to put under it.
    const SyncEntry *latest = members.first();
    QStringList notes;
    QStringList comments;
    for (const SyncEntry *member : members) {
        if (member->laterThan(*latest))
            latest = member;
        notes.append(member->fields.note);
        comments.append(member->fields.comment);
    }
    SyncFields fields = latest->fields;
    fields.link = cutToCharacters(fields.link, widthOf("Link"));
    fields.note = cutToCharacters(joinedTexts(notes, LinkMerge::NoteSeparator), widthOf("MemoData"));
    fields.comment = cutToCharacters(joinedTexts(comments, LinkMerge::CommentSeparator), widthOf("Comments"));
    return fields;
}

QList<SyncState::Group> SyncState::groups() const
{
    // An ordered map, so that equal states list their groups in the same order.
    std::map<QString, QStringList> byKey;
    for (const SyncEntry &entry : m_entries) {
        if (!entry.deleted())
            byKey[LinkMerge::key(entry.fields.link)].append(entry.row);
    }
    QList<Group> groups;
    groups.reserve(qsizetype(byKey.size()));
    for (auto &[key, members] : byKey) {
        members.sort();
        QList<const SyncEntry *> entries;
        entries.reserve(members.size());
        for (const QString &row : std::as_const(members))
            entries.append(&m_entries.find(row).value());
        groups.append({key, members, joined(entries)});
    }
    return groups;
}
