#pragma once

// Shows and raises the top-level window with this title; false when none.
bool bringWindowToFront(const wchar_t *title);
