// The outline of the prepared pages as the script object "Outline".
#pragma once

#include <memory>

#include "platform/component.h"

class TfsScript;
class TfrxPreviewPages;

// What the script holds: the report's store, reached through its outline
// cursor while the engine runs.
class TfrxOutlineObject : public TPersistent {
public:
    explicit TfrxOutlineObject(TfrxPreviewPages* Pages) : FPages(Pages) {}
    const char* ClassName() const override { return "TfrxOutline"; }
    TfrxPreviewPages* Pages() const { return FPages; }

private:
    TfrxPreviewPages* FPages;
};

// Declares the class and the object "Outline" for Pages (held by Holder,
// which must live as long as the script's declarations).
void frxDeclareOutline(TfsScript& Script, TfrxPreviewPages* Pages, std::unique_ptr<TfrxOutlineObject>& Holder);
