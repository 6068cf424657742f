/*
 * Makes a blob's placeholder from its type name, cased by content.
 */
#include "platform/field_text.h"

AnsiString TFieldText::BlobKind(TFieldType t, bool hasData) {
    const std::string name = FieldTypeName(t) + 2;  // without "ft"
    return "(" + (hasData ? AnsiUpperCase(name) : AnsiLowerCase(name)) + ")";
}
