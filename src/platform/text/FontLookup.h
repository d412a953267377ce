// Finding a font file for a family name with fontconfig.
#pragma once

#include <string>

namespace vortana {

// The file of the best face for `family`. When the family itself is not
// installed, a Helvetica-like face from Debian's fonts stands in (Nimbus
// Sans, TeX Gyre Heros), then fontconfig's sans-serif. Empty when fontconfig
// finds no font at all.
std::string findFontFile(const std::string& family);

}  // namespace vortana
