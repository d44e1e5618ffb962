/*
 * Binds the schema's statements, steps them and turns the results into column values or records.
 * The two kept statements are shared between calls, so each read through them holds a Rearm that
 * resets the statement on return or throw. Block reads line the file's rows up with the caller's
 * IDs, as the two may have drifted apart.
 */
#include "store/LinkRowReader.h"

#include "store/LinkSchema.h"
#include "store/LinkStoredValues.h"
#include "store/SqliteDatabase.h"

#include <QTimeZone>

namespace {

// Resets a kept statement when the read ends, however it ends.
struct Rearm
{
    SqliteStatement &statement;
    ~Rearm() { statement.reset(); }
};

} // namespace

LinkRowReader::LinkRowReader(SqliteDatabase &db)
    : m_db(db)
    , m_selectRow(db.prepareKept(LinkSchema::selectRowStatement()))
    , m_selectRows(db.prepareKept(LinkSchema::selectRowsFromStatement()))
{
}

LinkRowReader::~LinkRowReader() = default;

QList<LinkRecord> LinkRowReader::records(qlonglong fromId, int count) const
{
    QList<LinkRecord> rows;
    // SQLite takes a negative LIMIT as no limit at all, so such a count must not reach the
    // statement.
    if (count <= 0)
        return rows;
    const Rearm rearm { *m_selectRows };
    m_selectRows->bind(1, fromId);
    m_selectRows->bind(2, qlonglong(count));
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    rows.reserve(count);
    while (m_selectRows->step())
        rows.append(LinkStoredValues::recordOf(*m_selectRows, zone));
    return rows;
}

void LinkRowReader::forEachRow(const std::function<void(const LinkRecord &)> &visit) const
{
    // A statement of its own, so visit may call the other reads without disturbing this walk.
    SqliteStatement statement = m_db.prepare(LinkSchema::selectAllStatement());
    const QTimeZone zone = QTimeZone::systemTimeZone();
    while (statement.step())
        visit(LinkStoredValues::recordOf(statement, zone));
}

LinkRowReader::Row LinkRowReader::row(qlonglong id) const
{
    // Returned as it is when the step below finds no row.
    Row row = keysOnlyRow(id);
    const Rearm rearm { *m_selectRow };
    m_selectRow->bind(LinkSchema::IdColumn + 1, id);
    if (m_selectRow->step()) {
        for (int i = 0; i < row.size(); ++i)
            row[i] = m_selectRow->column(i);
    }
    return row;
}

QList<LinkRowReader::Row> LinkRowReader::rows(const QList<qlonglong> &ids, qsizetype from, qsizetype end) const
{
    QList<Row> rows;
    rows.reserve(end - from);
    const Rearm rearm { *m_selectRows };
    m_selectRows->bind(1, ids.at(from));
    m_selectRows->bind(2, qlonglong(end - from));
    qsizetype next = from;
    // Both sides ascend, so one pass merges them. With IDs 3, 5, 9 and file rows 3, 7, 9: 3
    // matches; 7 first makes 5 a row with only its ID, then is skipped because the next ID is 9; 9
    // matches.
    while (next < end && m_selectRows->step()) {
        const qlonglong id = m_selectRows->columnInt64(LinkSchema::IdColumn);
        // Rows another connection deleted keep only their ID; rows it added are not ours.
        for (; next < end && ids.at(next) < id; ++next)
            rows.append(keysOnlyRow(ids.at(next)));
        if (next < end && ids.at(next) == id) {
            Row row(LinkSchema::Columns.size());
            for (int i = 0; i < row.size(); ++i)
                row[i] = m_selectRows->column(i);
            rows.append(std::move(row));
            ++next;
        }
    }
    return rows;
}

LinkRowReader::Row LinkRowReader::keysOnlyRow(qlonglong id)
{
    Row row(LinkSchema::Columns.size());
    row[LinkSchema::IdColumn] = id;
    return row;
}
