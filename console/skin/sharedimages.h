#pragma once
// The images that the main window, the login panel, the pages and the
// controls share, loaded once at start-up.

#include "skin/images.h"

namespace skin {

struct SharedImageSet {
    Image background;          // main window background
    Image closeNormal;
    Image closeHover;
    Image minimizeNormal;
    Image minimizeHover;
    Image rowBar;
    Image checkUnchecked;
    Image checkChecked;
    Image editBackground;
    Image checkCheckedHover;
    Image checkUncheckedHover;
};

// The one set of the process; empty until LoadSharedImages.
SharedImageSet& SharedImages() noexcept;

// Loads the 11 shared images (GDI+ must be running); releases them.
void LoadSharedImages();
void ReleaseSharedImages() noexcept;

} // namespace skin
