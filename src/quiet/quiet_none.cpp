#include "app/jolking_dorvel.h"

// Where none of the desktop's sources of quiet exist: the chatter is never kept quiet.
void JolkingDorvel::follow_quiet_sources() { }
