#include "skin/sharedimages.h"

#include <initializer_list>

namespace skin {

SharedImageSet& SharedImages() noexcept
{
    static SharedImageSet images;
    return images;
}

void LoadSharedImages()
{
    SharedImageSet& s = SharedImages();
    s.background = LoadPng(ImageId::MainBackground);
    s.closeNormal = LoadPng(ImageId::Close);
    s.closeHover = LoadPng(ImageId::CloseHover);
    s.minimizeNormal = LoadPng(ImageId::Minimize);
    s.minimizeHover = LoadPng(ImageId::MinimizeHover);
    s.rowBar = LoadPng(ImageId::RowBar);
    s.checkUnchecked = LoadPng(ImageId::CheckUnchecked);
    s.checkChecked = LoadPng(ImageId::CheckChecked);
    s.editBackground = LoadPng(ImageId::EditBackground);
    s.checkCheckedHover = LoadPng(ImageId::CheckCheckedHover);
    s.checkUncheckedHover = LoadPng(ImageId::CheckUncheckedHover);
}

void ReleaseSharedImages() noexcept
{
    SharedImageSet& s = SharedImages();
    for (Image* image : {&s.background, &s.closeNormal, &s.closeHover, &s.minimizeNormal, &s.minimizeHover,
                         &s.rowBar, &s.checkUnchecked, &s.checkChecked, &s.editBackground, &s.checkCheckedHover,
                         &s.checkUncheckedHover})
        image->reset();
}

} // namespace skin
