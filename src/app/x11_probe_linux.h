#pragma once

// Whether the X display named by DISPLAY accepts a connection: one connection, closed again.
// False when DISPLAY names none, no X server answers there, or the server refuses (no authority).
bool x_display_connects();
