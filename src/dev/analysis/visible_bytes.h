// SPDX-License-Identifier: MIT
#pragma once
// Text with its tabs and control bytes written out.

#include <string>
#include <string_view>

// The text with every byte that does not show as itself written out: a tab
// as \t, CR as \r, LF as \n (unless kept), a backslash as \\, and other
// control bytes and bytes above 0x7E as \xHH.
std::string visibleBytes(std::string_view text, bool keepLineFeeds = false);
