#include "windows/history_rows.h"

#include <algorithm>

int row_after_reread(const QStringList &before, int row, const QStringList &after)
{
    if (row < 0 || row >= before.size())
        return -1;
    // Dropping every old entry always agrees: then the row is gone.
    for (qsizetype dropped = 0; dropped <= row; ++dropped) {
        if (before.size() - dropped <= after.size()
            && std::equal(before.cbegin() + dropped, before.cend(), after.cbegin()))
            return row - int(dropped);
    }
    return -1;
}
