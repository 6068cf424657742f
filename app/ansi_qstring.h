// Conversions between the tables' ANSI bytes and the QString of the widgets.
#pragma once

#include <QString>

#include "platform/strings.h"

inline QString AnsiToQString(std::string_view s) { return QString::fromStdString(AnsiToUtf8(s)); }
inline AnsiString QStringToAnsi(const QString& s) { return Utf8ToAnsi(s.toStdString()); }
