#include "app/jolking_dorvel.h"

#include <QLabel>

// Where none of the desktop's sources of quiet exist: the chatter is never kept quiet.
void JolkingDorvel::follow_quiet_sources() { }

void JolkingDorvel::set_quiet_source(bool QuietSources::*source, bool on)
{
    quiet_sources.*source = on;
    update_tray();
    keep_on_top(!bubble->isHidden());
}

bool JolkingDorvel::is_own_window(quint32) const
{
    return false;
}
