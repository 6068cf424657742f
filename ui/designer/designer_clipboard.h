// Report objects as template fragments: what the designer's clipboard
// carries. Kept free of the window system, so that reading a fragment,
// which may come from any program, can be fuzzed on its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TClassInfo;
class TfrxComponent;
class TfrxReport;

// The root element of a fragment.
inline constexpr const char* frxFragmentRoot = "TfrxClipboardObjects";

// The listed objects that no other listed object holds (pages and the
// report left out).
std::vector<TfrxComponent*> frxOutermost(const std::vector<TfrxComponent*>& Objects);

// The objects with what is inside them (an object inside another one
// listed goes with that one), each under its class name.
std::string frxWriteObjects(const std::vector<TfrxComponent*>& Objects);

// Reads a fragment into Report: each object goes where Target says for its
// class (none: it is left out). Names stay where no other object of the
// report has them, else become unique. The new objects, outermost only;
// none for text that is no fragment.
std::vector<TfrxComponent*> frxReadObjects(TfrxReport& Report, std::string_view Xml,
                                           const std::function<TfrxComponent*(const TClassInfo&)>& Target);
