#pragma once

// Resource numbers of the launcher window's program; the .rc file uses the same.
#define VELMORA_WINDOW_ICON 1
#define VELMORA_MAST_PICTURE_1 101
#define VELMORA_MAST_PICTURE_2 102
#define VELMORA_MOUSE_PICTURE 103
