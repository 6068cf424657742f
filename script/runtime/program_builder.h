// TfsProgramBuilder: compiles an intermediate document (TfsILParser) into
// a script's routines, variables and statement lists. Compile errors are
// raised; Position() tells which element was being compiled.
#pragma once

#include <memory>
#include <vector>

#include "script/expr/expression.h"
#include "script/runtime/script.h"
#include "script/runtime/statements.h"

class TfsXMLItem;

class TfsProgramBuilder : public TfsCompileContext {
public:
    TfsProgramBuilder(TfsScript* program, bool declareVars, AnsiString source);
    void BuildProgram(const TfsXMLItem& root, TfsScript* script);

    // Returns a reference to the builder's own string, so a caller that needs the position after
    // the builder is gone, or after compilation moves on, has to copy it.
    const AnsiString& Position() const { return FPos; }
    const AnsiString& Unit() const { return FUnit; }

    // This override and the three after it let code that knows only TfsCompileContext report its
    // place and resolve types through this builder.
    void NotePos(const AnsiString& pos) override;
    AnsiString SourceBetween(const AnsiString& from, const AnsiString& to) const override;
    AnsiString UnitName() const override { return FUnit; }
    void ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) override;

private:
    void DeclareRoutines(const TfsXMLItem& el);
    void DeclareRoutine(const TfsXMLItem& el);
    void Variables(const TfsXMLItem& el, TfsScript* script, TfsStatement* into, TfsProcVariable* routine,
                   bool varParams);
    void CompileList(const TfsXMLItem& el, TfsStatement* into);
    void Statement(const TfsXMLItem& el, TfsStatement* into);
    void Assignment(const TfsXMLItem& el, TfsStatement* into);
    void For(const TfsXMLItem& el, TfsStatement* into);
    TfsCustomVariable* LoopVariable(const TfsXMLItem& ident);
    // The caller owns the returned expression and has to move it into a longer-lived owner, or it
    // is freed with the pointer.
    std::unique_ptr<TfsExpression> Expr(const TfsXMLItem& el);
    template <class T>
    T* NewStmt(const TfsXMLItem& el, TfsStatement* into);
    // Static, so it works from the script passed in and not from the builder's current state.
    static void Redeclared(TfsScript* script, const AnsiString& name);

    AnsiString FSource;
    std::vector<int> FLineStarts;
    AnsiString FPos, FUnit;
    // Plain pointers that own nothing: each document has to outlive its entry here.
    std::vector<const TfsXMLItem*> FTypes;  // `types` of the documents being compiled
};
