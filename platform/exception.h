// Exceptions carry the system's message texts (UTF-8 for display).
#pragma once

#include <stdexcept>
#include <string>

// Carries one finished message text from the throw to the handler, which reads it through
// Message() or, as a std::exception, through what(). The classes made by QREP_EXCEPTION add no
// members, only a place in the hierarchy to catch by: an EReadError is also caught as EStreamError
// and as Exception. The texts in msg are patterns or plain sentences, and patterns are filled in
// before the exception is constructed.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const { return FMessage; }
    // The pointer refers to FMessage, so it is valid only while the exception object lives.
    const char* what() const noexcept override { return FMessage.c_str(); }
private:
    std::string FMessage;
};

// Inherits the base constructors, so a new class still takes its message directly. The semicolon
// is part of the macro, hence none after its uses.
#define QREP_EXCEPTION(Name, Base) \
    class Name : public Base { public: using Base::Base; };

// A base must be declared before the classes that name it, so EStreamError stands ahead of the
// file and stream errors.
QREP_EXCEPTION(EDatabaseError, Exception)
QREP_EXCEPTION(EStreamError, Exception)
QREP_EXCEPTION(EFOpenError, EStreamError)
QREP_EXCEPTION(EFCreateError, EStreamError)
QREP_EXCEPTION(EReadError, EStreamError)
QREP_EXCEPTION(EWriteError, EStreamError)
QREP_EXCEPTION(EComponentError, Exception)
QREP_EXCEPTION(EStringListError, Exception)
QREP_EXCEPTION(EConvertError, Exception)
QREP_EXCEPTION(EVariantError, Exception)
QREP_EXCEPTION(EOutOfRange, Exception)

// The system's own message texts.
namespace msg {
inline constexpr const char* DataIncorrect = "The data is incorrect";
// Each %s takes one argument of Format, in order.
inline constexpr const char* UnsupportedFieldType = "Unsupported field type: %s";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* UnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* BookmarkNotFound = "Bookmark not found";
inline constexpr const char* NoRecords = "No Records";
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* DuplicateName = "A component named %s already exists";
inline constexpr const char* InvalidName = "'%s' is not a valid component name";
inline constexpr const char* FOpenError = "Cannot open file %s";
inline constexpr const char* FCreateError = "Cannot create file %s";
inline constexpr const char* ReadError = "Stream read error";
inline constexpr const char* WriteError = "Stream write error";
inline constexpr const char* WideStringOutOfBounds = "Wide String Out of Bounds";
inline constexpr const char* InvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* InvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* InvalidDate = "'%s' is not a valid date";
inline constexpr const char* InvalidTime = "'%s' is not a valid time";
inline constexpr const char* InvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* InvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* InvalidVarCast = "Invalid variant type conversion";
// Takes four arguments in this order: the value, the field name, the low bound, the high bound.
inline constexpr const char* FieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
}  // namespace msg
