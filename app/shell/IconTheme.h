#pragma once
// Picks the icon theme when the desktop did not set one (plain X sessions, Xvfb): the first
// installed of a few complete themes, so entry lists show pictures per file type.

void ChooseIconTheme();
