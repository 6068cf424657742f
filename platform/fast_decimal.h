// The exact decimal fast path: the digits ToDecimal gives, computed in
// integer arithmetic for the doubles where that is exact (grid exports
// format a number per cell).
#pragma once

#include "platform/decimal.h"

// ToDecimal(v, precision) into d; false, for ToDecimal to decide, where
// the fast path does not apply.
bool FastDecimal(double v, int precision, Decimal& d);
