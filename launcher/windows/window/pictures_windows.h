#pragma once

// The launcher's pictures, PNG files built into the program, decoded once and drawn at any
// size. They are drawn on white, which stands for "transparent".

#include <windows.h>

#include <cstdint>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // rows from the top, 0xAARRGGBB
};

// The PNG in the program's RCDATA resource id; an empty picture when it cannot be read.
// COM must be initialised on the calling thread.
Picture LoadPicture(int id);

// Draws picture stretched into target, its white (and transparent) pixels in background.
void DrawPicture(HDC dc, const Picture& picture, const RECT& target, COLORREF background);
