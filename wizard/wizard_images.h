// The wizard's pictures, drawn when first needed (no image files): the frame icon (501), the
// watermark of the exterior pages (311), the header picture of the interior pages (312) and the
// eight pictures of the waiting animation (502 to 509).
#pragma once

#include <QPixmap>

inline constexpr int wiz_icon_frame = 501;
inline constexpr int wiz_bitmap_watermark = 311;
inline constexpr int wiz_bitmap_header = 312;
inline constexpr int wiz_icon_wait_first = 502;
inline constexpr int wiz_icon_wait_last = 509;

//! The picture of a resource number. REQUIRES: a QGuiApplication exists; an unknown number is
//! tk_mail_assertion.
QPixmap wiz_image(int resource);
