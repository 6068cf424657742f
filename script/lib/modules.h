// The library modules after the core one, one per area. Each declares its
// types, constants, classes and functions into a script; LoadModules
// creates them in the order of lib::LibraryModules().
#pragma once

#include <memory>
#include <vector>

#include "script/runtime/host_binding.h"

namespace lib {

std::unique_ptr<TfsRTTIModule> CreateClassesModule(TfsScript* script);   // TObject to TComponent, lists, streams, XML
std::unique_ptr<TfsRTTIModule> CreateXMLModule(TfsScript* script);       // TfsXMLDocument, TfsXMLItem
std::unique_ptr<TfsRTTIModule> CreateIniModule(TfsScript* script);       // TIniFile, TMemIniFile
std::unique_ptr<TfsRTTIModule> CreateGraphicsModule(TfsScript* script);  // TFont, TPen, TBrush, TCanvas, pictures
std::unique_ptr<TfsRTTIModule> CreateFormsModule(TfsScript* script);     // forms, controls (declarations)
std::unique_ptr<TfsRTTIModule> CreateDialogsModule(TfsScript* script);   // MessageDlg, InputBox, dialog classes

// The core module first, then the areas, in loading order.
std::vector<TfsModuleFactory> LibraryModules();

}  // namespace lib
