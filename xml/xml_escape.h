// Attribute escaping of the two XML dialects. The template dialect replaces
// six characters by decimal references; the script dialect leaves the
// ampersand as it is (grammar texts carry "&" in their operators).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/strings.h"
#include "platform/variant.h"

enum class TXMLEscaping : uint8_t { xeTemplate, xeScript };

// Appends s with its special characters as decimal references; "&quot;"
// becomes "&#34;" as a whole in both dialects.
void XMLAppendEscaped(AnsiString& Out, std::string_view s, TXMLEscaping Escaping);
AnsiString XMLEscapeAttr(std::string_view s, TXMLEscaping Escaping);
// Decimal references (low 8 bits of the code) and "&quot;"; the template
// dialect also reads "&amp;", "&lt;" and "&gt;" and raises EConvertError for
// digits that are no number, where the script dialect leaves them.
AnsiString XMLUnescapeAttr(std::string_view s, TXMLEscaping Escaping);

// The template dialect: line feed, carriage return, double quote, ampersand,
// less-than and greater-than become "&#10;" ... "&#62;".
inline AnsiString EscapeAttr(std::string_view s) { return XMLEscapeAttr(s, TXMLEscaping::xeTemplate); }
inline AnsiString UnescapeAttr(std::string_view s) { return XMLUnescapeAttr(s, TXMLEscaping::xeTemplate); }
// Attribute text of a value: integers as digits, floats in the general form
// with the locale's decimal separator, dates in the short date form, strings
// escaped, Boolean as "1"/"0", anything else empty.
AnsiString VariantToAttr(const Variant& Value);

// The script dialect: LF, CR, '"', '<' and '>' as decimal references.
inline AnsiString fsEscapeAttr(std::string_view s) { return XMLEscapeAttr(s, TXMLEscaping::xeScript); }
inline void fsAppendEscaped(AnsiString& out, std::string_view s) { XMLAppendEscaped(out, s, TXMLEscaping::xeScript); }
inline AnsiString fsUnescapeAttr(std::string_view s) { return XMLUnescapeAttr(s, TXMLEscaping::xeScript); }
