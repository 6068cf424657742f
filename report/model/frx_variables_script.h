// Report variables and styles as script objects: the report's variables as
// "Report.Variables", the process-wide ones as "frxGlobalVariables", the
// report's styles as "Report.Styles".
#pragma once

#include <memory>

#include "platform/component.h"
#include "report/model/frx_variables.h"

class TfsScript;
class TfrxReport;

// What the script holds: one list of variables; the process-wide list is
// used under its lock.
class TfrxVariablesObject : public TPersistent {
public:
    explicit TfrxVariablesObject(TfrxVariables::TItems* Items) : FVars(Items), FGlobal(!Items) {}
    const char* ClassName() const override { return "TfrxVariables"; }
    bool Global() const { return FGlobal; }
    TfrxVariables& Vars() { return FGlobal ? frxGlobalVariables() : FVars; }

private:
    TfrxVariables FVars;
    bool FGlobal;
};

// Declares the classes TfrxVariables and TfrxStyles, the properties
// Variables and Styles of TfrxReport and the object "frxGlobalVariables". The holders must live as long as
// the script's declarations.
void frxDeclareVariables(TfsScript& Script, TfrxReport* Report, std::unique_ptr<TfrxVariablesObject>& Own,
                         std::unique_ptr<TfrxVariablesObject>& Global);
