// The locale services in one include: the format settings and the date,
// time and number conversions that follow them. Each has a header of its
// own; code that needs one includes that.
#pragma once

#include "platform/date_format.h"
#include "platform/date_time.h"
#include "platform/locale_settings.h"
#include "platform/number_format.h"
