#pragma once

#include "store/LinkCache.h"

#include <QRandomGenerator>
#include <QStringList>

// A cache and the plain list it must agree with, built and edited alike.

inline LinkCache cacheOf(const QStringList &entries)
{
    LinkCache cache;
    for (const QString &entry : entries)
        cache.append(entry);
    return cache;
}

// One random edit of both, with a text from `pool`: half appends, a third replacements, a sixth
// removals, so that the list grows through several sizes of the index. Gives the text drawn.
inline QString randomEdit(QRandomGenerator &random, const QStringList &pool, LinkCache &cache, QStringList &model)
{
    const QString text = pool.at(random.bounded(int(pool.size())));
    const int roll = random.bounded(6);
    const int action = model.isEmpty() || roll < 3 ? 0 : roll < 5 ? 1 : 2;
    if (action == 0) {
        cache.append(text);
        model.append(text);
    } else if (action == 1) {
        const int at = random.bounded(int(model.size()));
        cache.replace(at, text);
        model[at] = text;
    } else {
        const int at = random.bounded(int(model.size()));
        cache.removeAt(at);
        model.removeAt(at);
    }
    return text;
}
