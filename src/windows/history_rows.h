#pragma once

#include <QStringList>

// Where a selected row of the History list is once the list is read again. The history only
// grows at its end and loses its oldest entries at its start, so the new list is taken as the
// old one less the fewest oldest entries that make it agree; the row moves up by as many, and is
// -1 when it was one of them. -1 too when no row was selected.
int row_after_reread(const QStringList &before, int row, const QStringList &after);
