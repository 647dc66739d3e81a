/*
 * Creates the system's image list when a size is set or the first image is added, and turns
 * failures into exceptions.
 */
#include "platform/forms/image_list.h"

#include <stdexcept>

#include "platform/win/win_error.h"

namespace platform {

void TImageList::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
    // The mask holds the clear pixels that AddMasked finds; there is room for 4 images at first,
    // growing by 4.
    list_.reset(ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 4, 4));
    if (!list_) ThrowLastError("ImageList_Create");
}

int TImageList::AddMasked(HBITMAP bitmap, COLORREF transparent) {
    if (!list_) SetSize(width_, height_);
    int index = ImageList_AddMasked(list_.get(), bitmap, transparent);
    if (index < 0) throw std::runtime_error("the image list refused an image");
    return index;
}

int TImageList::Count() const { return list_ ? ImageList_GetImageCount(list_.get()) : 0; }

}  // namespace platform
