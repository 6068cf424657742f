/*
 * Builds the list of module factories, led by fsCreateSysFunctions, whose module declares basic
 * types like Integer.
 */
#include "script/lib/modules.h"

#include "script/lib/sys_functions.h"

namespace lib {

std::vector<TfsModuleFactory> LibraryModules() {
    return {fsCreateSysFunctions, CreateClassesModule, CreateXMLModule, CreateGraphicsModule, CreateIniModule,
            CreateFormsModule,   CreateDialogsModule};
}

}  // namespace lib
