#pragma once
// The pictures of the window: the tool bar's icons and the tick boxes of both trees.
#include "platform/forms/image_list.h"

namespace configurator {

enum TToolIcon { kNewIcon, kOpenIcon, kSaveIcon, kImportIcon, kMakeIcon };

// Five 16 x 16 icons in the order of TToolIcon.
void DrawToolIcons(platform::TImageList& images);

// Five images of one cell of the system's check-box bitmap (4 columns by 3 rows): image 0 and 1 the top row's first
// cell (0 is never drawn), then its second, third and fourth cell; silver is transparent.
void DrawCheckImages(platform::TImageList& images);

}  // namespace configurator
