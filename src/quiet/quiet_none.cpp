#include "app/jolking_dorvel.h"

// Where none of the desktop's sources of quiet exist: the chatter is never kept quiet.
void JolkingDorvel::follow_quiet_sources() { }

void JolkingDorvel::set_quiet_source(bool QuietSources::*source, bool on)
{
    quiet_sources.*source = on;
    update_tray();
}

bool JolkingDorvel::is_own_window(quint32) const
{
    return false;
}
