// The temporary file a template document swaps elements out to.
#pragma once

#include <memory>
#include <string>

class TStream;

// Creates a file with a unique name in Folder when it names an existing
// folder, otherwise in the system's temporary folder, open for reading and
// writing; FileName receives its name. EFCreateError when that fails.
std::unique_ptr<TStream> CreateXMLSwapFile(const std::string& Folder, std::string& FileName);
