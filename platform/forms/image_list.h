#pragma once
// An image list of equal-sized images, owned; tool bars and tree views draw from it.
#include <windows.h>
#include <commctrl.h>

#include "platform/win/unique_resource.h"

namespace platform {

struct TImageListTraits {
    using Type = HIMAGELIST;
    static HIMAGELIST Invalid() { return nullptr; }
    static void Close(HIMAGELIST h) { ImageList_Destroy(h); }
};

class TImageList {
public:
    TImageList() = default;
    TImageList(const TImageList&) = delete;
    TImageList& operator=(const TImageList&) = delete;

    // Empties the list and gives it a new image size.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Adds a bitmap of one image (or several side by side); pixels of the transparent colour stay clear.
    // Returns the index of its first image. The bitmap stays the caller's.
    int AddMasked(HBITMAP bitmap, COLORREF transparent);
    int Count() const;
    HIMAGELIST Handle() const { return list_.get(); }

private:
    int width_ = 16;
    int height_ = 16;
    TUniqueResource<TImageListTraits> list_;
};

}  // namespace platform
