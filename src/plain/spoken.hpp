#pragma once
// A line as a speech synthesizer should be given it. Written for the eye and for braille, a
// line has signs a synthesizer reads badly or not at all: amounts ("£7.50" comes out as "pound
// seven point five zero"), the keys named by their sign ("?" is silent), the stars of a
// message ("*** YOU WIN WITH 5 CARDS ***" is read star by star).
#include <string>
#include <string_view>

namespace dd::plain {

// "£7.50" as "7 pounds 50", "£1" as "1 pound", "£100,000" as "100,000 pounds"; a "?" or "="
// standing alone as "question mark" or "equals"; "≈" as "about"; stars dropped.
[[nodiscard]] std::string SpokenText(std::string_view line);

}  // namespace dd::plain
