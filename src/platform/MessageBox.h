#pragma once

namespace quorvane::platform {

// A modal error box with no owner and no title, and the same text as one line on stderr.
void showErrorBox(const char* text);

}  // namespace quorvane::platform
